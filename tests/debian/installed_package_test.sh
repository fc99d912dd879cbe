#!/usr/bin/env bash
# The Debian package as a customer gets it. Builds it (scripts/package, taking the program
# this build has just made), checks it with lintian, desktop-file-validate and appstreamcli,
# installs it with apt-get, and then, as a fresh user of its own (a new home, Thunderbird
# installed but never started, no mailto default), starts the installed /usr/bin/kelmora
# under Xvfb beside the local provider and walks the new-account road with the first sample
# customer. The real Thunderbird, started on that home, logs in to the provider's Dovecot.
# Then `apt-get purge kelmora` removes every file of the package and nothing of the user's.
#
#   installed_package_test.sh SOURCE_DIR BUILD_DIR
#
# Needs root and the local provider (scripts/test runs it so); skipped (77) otherwise. It
# leaves the machine as it found it: the user, its home and the package go at the end, also
# when a step fails.
set -euo pipefail
tree="$1"
build="$2"
if [ "$(id -u)" -ne 0 ] || [ -z "${KELMORA_PROVIDER_DIR:-}" ]; then
    echo "needs the local provider: run the tests as root (scripts/provider)"
    exit 77
fi
if dpkg-query -W -f='${Status}' kelmora 2>/dev/null | grep -q "install ok installed"; then
    echo "FAIL: a kelmora package is installed already; this test installs and purges its own"
    exit 1
fi

work="$(mktemp -d)"
chmod 0755 "$work"
user="kelmora-customer-$$"
dovecot_log="$KELMORA_PROVIDER_DIR/dovecot/dovecot.log"
apt_options=(-y -q -o DPkg::Lock::Timeout=300)
export DEBIAN_FRONTEND=noninteractive

fail() {
    echo "FAIL: $*"
    exit 1
}

# Every process of the test's user, by its user id.
stop_user_processes() {
    if id "$user" >/dev/null 2>&1; then
        pkill -KILL -U "$(id -u "$user")" 2>/dev/null || true
        local deadline=$((SECONDS + 20))
        while pgrep -U "$(id -u "$user")" >/dev/null && [ $SECONDS -lt $deadline ]; do
            sleep 0.2
        done
    fi
}

clean_up() {
    stop_user_processes
    if id "$user" >/dev/null 2>&1; then userdel --remove "$user" >/dev/null 2>&1 || true; fi
    if dpkg-query -W -f='${Status}' kelmora 2>/dev/null | grep -q "installed"; then
        apt-get purge "${apt_options[@]}" kelmora >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap clean_up EXIT

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.5
    done
}

# --- The package, built and checked.
deb="$(bash "$tree/scripts/package" --prebuilt "$build" "$work/package" | tail -n 1)"
[ -f "$deb" ] || fail "scripts/package made no package"
case "$(basename "$deb")" in
    kelmora_*_"$(dpkg-architecture -q DEB_HOST_ARCH)".deb) ;;
    *) fail "unexpected package name $deb" ;;
esac
echo "--- lintian"
lintian --allow-root --fail-on error,warning "$deb" || fail "lintian reports errors or warnings"

dpkg-deb -x "$deb" "$work/contents"
app_id=jp.co.tavelin.Kelmora
for file in usr/bin/kelmora "usr/share/applications/$app_id.desktop" \
            "usr/share/metainfo/$app_id.metainfo.xml" \
            "usr/share/icons/hicolor/48x48/apps/$app_id.png" \
            "usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
            usr/share/man/man1/kelmora.1.gz usr/share/doc/kelmora/copyright; do
    [ -f "$work/contents/$file" ] || fail "the package has no $file"
done
# The wizard alone: no stand-in, no provider, no test, no benchmark.
unexpected="$(dpkg-deb -c "$deb" | awk '{ print $NF }' |
    grep -E 'kelmora-(mailer|outlook|lookup-server)|_tests?$|_bench$|customers\.tsv' || true)"
[ -z "$unexpected" ] || fail "the package holds $unexpected"
desktop-file-validate "$work/contents/usr/share/applications/$app_id.desktop" ||
    fail "desktop-file-validate"
appstreamcli validate --no-net "$work/contents/usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "appstreamcli validate"
grep -q '^Copyright: ' "$work/contents/usr/share/doc/kelmora/copyright" ||
    fail "the copyright file is not in Debian's machine-readable format"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
case "$depends" in *libwebkit2gtk-4.1-0*) ;; *) fail "Depends lacks the web engine" ;; esac
case "$depends" in *-dev*) fail "Depends names a build dependency" ;; esac
[ "$(dpkg-deb -f "$deb" Suggests)" = "evolution, thunderbird" ] || fail "Suggests"
MANWIDTH=80 man --warnings -l "$work/contents/usr/share/man/man1/kelmora.1.gz" 2>&1 >/dev/null | grep . &&
    fail "man warns about the manual page"

# --- Installed as a customer installs it.
echo "--- apt-get install"
apt-get install "${apt_options[@]}" "$deb" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "apt-get install"; }
dpkg-query -L kelmora | sort >"$work/package-files"
[ -x /usr/bin/kelmora ] || fail "/usr/bin/kelmora is not installed"

# --- A fresh user, who has never started Thunderbird and has no mailto default.
useradd --create-home --home-dir "$work/home" --shell /bin/sh "$user"
home="$work/home"
[ ! -e "$home/.thunderbird" ] || fail "the new home has a Thunderbird profile"
as_user() {
    runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" \
        PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"
}
as_user mkdir "$home/pictures"

IFS=$'\t' read -r address login password _ < <(grep -v '^#' "$tree/standins/provider/customers.tsv" | head -n1)
steps="approve click #BtnApprove until page3
filled fill email=$address pw_show=$password displayname=山田太郎
confirm click #BtnCheck until page4
finish click #BtnCreate until page5"
echo "--- the installed wizard, as $user, on the new-account road of $address"
status=0
timeout 300 runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" \
    PATH=/usr/bin:/bin LANG=C.UTF-8 KELMORA_SCREENSHOT="$home/pictures/wizard.png" \
    KELMORA_SCREENSHOT_STEPS="$steps" \
    xvfb-run -a -s "-screen 0 1024x768x24" /usr/bin/kelmora >"$work/wizard.log" 2>&1 || status=$?
cat "$work/wizard.log"
[ "$status" -eq 0 ] || fail "the wizard ended with status $status"
grep -q '^kelmora: Thunderbird is ' "$work/wizard.log" || fail "the wizard did not take Thunderbird"
for picture in wizard wizard-approve wizard-filled wizard-confirm wizard-finish; do
    [ -s "$home/pictures/$picture.png" ] || fail "no picture $picture.png: the road stopped"
done
grep -q '^Path=' "$home/.thunderbird/profiles.ini" || fail "no Thunderbird profile was made"
grep -rq "\"$address\"" "$home/.thunderbird/"*/prefs.js || fail "the account is not in prefs.js"
[ -f "$home/Desktop/kelmora-thunderbird.desktop" ] || fail "no launcher on the desktop"
stat -c '%U' "$home/.thunderbird/profiles.ini" | grep -qx "$user" ||
    fail "the profile does not belong to the user"

# --- The real Thunderbird on that home logs in to the provider.
echo "--- Thunderbird, as $user"
log_start=$(($(stat -c %s "$dovecot_log") + 1))
logged_in() { tail -c +"$log_start" "$dovecot_log" | grep -q "Login: user=<$login>"; }
as_user MOZ_NO_REMOTE=1 NO_AT_BRIDGE=1 GNOME_ACCESSIBILITY=0 \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-bus" \
    xvfb-run -a -s "-screen 0 1024x768x24" /usr/bin/thunderbird --no-remote \
    >"$work/thunderbird.log" 2>&1 &
if ! wait_for 120 logged_in; then
    tail -n 30 "$work/thunderbird.log"
    tail -c +"$log_start" "$dovecot_log" | tail -n 20
    fail "Thunderbird did not log in to Dovecot as $login"
fi
tail -c +"$log_start" "$dovecot_log" | grep "Login: user=<$login>" | head -n1
stop_user_processes

# --- Purged: every file of the package goes, and nothing of the user's.
echo "--- apt-get purge"
(cd "$home" && find . -type f -print0 | sort -z | xargs -0 sha256sum) >"$work/user-before"
apt-get purge "${apt_options[@]}" kelmora >"$work/purge.log" 2>&1 ||
    { cat "$work/purge.log"; fail "apt-get purge"; }
if dpkg-query -W -f='${Status}' kelmora 2>/dev/null | grep -q "installed"; then
    fail "kelmora is still installed"
fi
while read -r path; do
    if [ -f "$path" ] || [ -L "$path" ]; then fail "the purge left $path"; fi
done <"$work/package-files"
(cd "$home" && find . -type f -print0 | sort -z | xargs -0 sha256sum) >"$work/user-after"
diff "$work/user-before" "$work/user-after" || fail "the purge changed the user's files"
grep -q 'prefs.js' "$work/user-after" || fail "the user's profile is gone"
echo "The installed package passed."
