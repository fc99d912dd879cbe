// Mozilla User Preferences

user_pref("mail.identity.id1.fullName", "Taro \"T\" Yamada");
user_pref('mail.root.none', 'C:\\Mail\\Local Folders \'old\'');
user_pref("mail.server.server2.port", 110); // trailing
pref("mail.server.server2.type", "pop3");
sticky_pref("a", true);
/* comment */ # other
user_pref("n", -5);
user_pref("u", "\u65E5\x41\n");
