#!/usr/bin/python3
"""Asks the evolution-data-server of the current session (DBUS_SESSION_BUS_ADDRESS, XDG_*)
what it made of the mail sources, and logs in with its mail library.

  eds_check.py sources         JSON on standard output: the registry's mail accounts,
                               identities and transports with their values and enabled
                               state, and the default mail account's UID
  eds_check.py login UID       logs in to the server of the source UID (a mail account's POP3
                               or IMAP server, a transport's SMTP server) through Camel, with
                               the password that the data server finds in the keyring for
                               it; JSON {"ok": ..., "error": ...}

Debian's /usr/bin/python3 with gir1.2-edataserver-1.2 and gir1.2-camel-1.2.
"""

import json
import sys
import tempfile

import gi

gi.require_version("EDataServer", "1.2")
gi.require_version("Camel", "1.2")
from gi.repository import Camel, EDataServer, Gio, GLib  # noqa: E402

EXT = EDataServer


def authentication(source):
    if not source.has_extension(EXT.SOURCE_EXTENSION_AUTHENTICATION):
        return {}
    auth = source.get_extension(EXT.SOURCE_EXTENSION_AUTHENTICATION)
    values = {
        "host": auth.get_host(),
        "port": auth.get_port(),
        "user": auth.get_user(),
        "auth_method": auth.get_method(),
        "remember_password": auth.get_remember_password(),
    }
    if source.has_extension(EXT.SOURCE_EXTENSION_SECURITY):
        values["security"] = source.get_extension(EXT.SOURCE_EXTENSION_SECURITY).get_method()
    return values


def common(source):
    return {
        "uid": source.get_uid(),
        "display_name": source.get_display_name(),
        "parent": source.get_parent() or "",
        "enabled": source.get_enabled(),
    }


def backend_setting(source, group, key):
    """A value of a backend's own group ([Pop Backend]) from the source's key file text."""
    keys = GLib.KeyFile()
    text = source.to_string()[0]
    keys.load_from_data(text, len(text.encode()), GLib.KeyFileFlags.NONE)
    try:
        return keys.get_value(group, key)
    except GLib.Error:
        return None


def list_sources(registry):
    accounts, identities, transports = [], [], []
    for source in registry.list_sources(EXT.SOURCE_EXTENSION_MAIL_ACCOUNT):
        account = source.get_extension(EXT.SOURCE_EXTENSION_MAIL_ACCOUNT)
        entry = common(source)
        entry.update(authentication(source))
        entry["backend"] = account.get_backend_name()
        entry["identity_uid"] = account.get_identity_uid() or ""
        entry["keep_on_server"] = backend_setting(source, "Pop Backend", "KeepOnServer")
        accounts.append(entry)
    for source in registry.list_sources(EXT.SOURCE_EXTENSION_MAIL_IDENTITY):
        identity = source.get_extension(EXT.SOURCE_EXTENSION_MAIL_IDENTITY)
        entry = common(source)
        entry["address"] = identity.get_address() or ""
        entry["name"] = identity.get_name() or ""
        if source.has_extension(EXT.SOURCE_EXTENSION_MAIL_SUBMISSION):
            submission = source.get_extension(EXT.SOURCE_EXTENSION_MAIL_SUBMISSION)
            entry["transport_uid"] = submission.get_transport_uid() or ""
        identities.append(entry)
    for source in registry.list_sources(EXT.SOURCE_EXTENSION_MAIL_TRANSPORT):
        transport = source.get_extension(EXT.SOURCE_EXTENSION_MAIL_TRANSPORT)
        entry = common(source)
        entry.update(authentication(source))
        entry["backend"] = transport.get_backend_name()
        transports.append(entry)
    default = registry.ref_default_mail_account()
    return {
        "accounts": accounts,
        "identities": identities,
        "transports": transports,
        "default_mail_account": default.get_uid() if default else None,
    }


class Session(Camel.Session):
    """A mail session that never asks anyone: a service gets its password from the keyring
    before it connects, as in Evolution's own session."""

    def __init__(self, folder):
        super().__init__(user_data_dir=folder + "/data", user_cache_dir=folder + "/cache",
                         online=True)

    def do_authenticate_sync(self, service, mechanism, cancellable):
        # One try with the password from the keyring; where the server refuses it, Evolution
        # would ask the user, and the check fails instead.
        result = service.authenticate_sync(mechanism, cancellable)
        if result == Camel.AuthenticationResult.ACCEPTED:
            return True
        raise GLib.Error("the server refused the password from the keyring (%s)" %
                         result.value_nick)


def login(registry, uid):
    source = registry.ref_source(uid)
    if source is None:
        return {"ok": False, "error": "the registry has no source " + uid}
    if source.has_extension(EXT.SOURCE_EXTENSION_MAIL_ACCOUNT):
        extension, kind = EXT.SOURCE_EXTENSION_MAIL_ACCOUNT, Camel.ProviderType.STORE
    else:
        extension, kind = EXT.SOURCE_EXTENSION_MAIL_TRANSPORT, Camel.ProviderType.TRANSPORT
    backend = source.get_extension(extension).get_backend_name()
    folder = tempfile.mkdtemp(prefix="eds-check-")
    Camel.init(folder, False)
    Camel.provider_init()
    EDataServer.SourceCamel.register_types()
    session = Session(folder)
    try:
        # What the data server finds in the keyring for the source: by its UID alone.
        found, password = source.lookup_password_sync(None)
        if not found or not password:
            return {"ok": False, "error": "no password in the keyring for " + uid}
        store = session.add_service(uid, backend, kind)
        source.camel_configure_service(store)
        store.set_password(password)
        # An IMAP store works offline until told otherwise, as Evolution tells it when the
        # network is up; POP3's has no such state.
        if isinstance(store, Camel.OfflineStore):
            store.set_online_sync(True, None)
        store.connect_sync(None)
        store.disconnect_sync(True, None)
        return {"ok": True, "error": ""}
    except GLib.Error as error:
        return {"ok": False, "error": error.message}


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in ("sources", "login"):
        print(__doc__, file=sys.stderr)
        return 2
    registry = EDataServer.SourceRegistry.new_sync(None)
    if sys.argv[1] == "sources":
        result = list_sources(registry)
    else:
        result = login(registry, sys.argv[2])
    print(json.dumps(result, ensure_ascii=False, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
