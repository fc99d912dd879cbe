#!/usr/bin/python3
# Starts evolution-data-server's own source registry on the session bus and prints the mail
# accounts it loaded, each with its identity and transport as the registry links them; one
# line per source, named by its DisplayName. Run inside a private session bus whose
# environment points HOME and XDG_* at a test folder.
import subprocess
import sys
import time

import gi

gi.require_version('EDataServer', '1.2')
from gi.repository import EDataServer, Gio, GLib  # noqa: E402

SOURCES_NAME = 'org.gnome.evolution.dataserver.Sources5'
BUILT_IN = {'local', 'vfolder'}


def wait_for_registry(bus, deadline):
    while time.monotonic() < deadline:
        owned = bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus',
                              'org.freedesktop.DBus', 'NameHasOwner',
                              GLib.Variant('(s)', (SOURCES_NAME,)), GLib.VariantType('(b)'),
                              Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
        if owned:
            return True
        time.sleep(0.05)
    return False


def login(source):
    auth = source.get_extension(EDataServer.SOURCE_EXTENSION_AUTHENTICATION)
    security = source.get_extension(EDataServer.SOURCE_EXTENSION_SECURITY)
    return (f'{auth.get_host()}:{auth.get_port()} user={auth.get_user()} '
            f'method={auth.get_method()} security={security.get_method()}')


def main():
    registry_process = subprocess.Popen(['/usr/libexec/evolution-source-registry'])
    try:
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        if not wait_for_registry(bus, time.monotonic() + 30):
            print('the source registry did not come up', file=sys.stderr)
            return 1
        registry = EDataServer.SourceRegistry.new_sync(None)
        accounts = registry.list_sources(EDataServer.SOURCE_EXTENSION_MAIL_ACCOUNT)
        for account in sorted(accounts, key=lambda s: s.get_display_name()):
            if account.get_uid() in BUILT_IN:
                continue
            mail = account.get_extension(EDataServer.SOURCE_EXTENSION_MAIL_ACCOUNT)
            identity = registry.ref_source(mail.get_identity_uid())
            transport = None
            if identity is not None:
                submission = identity.get_extension(
                    EDataServer.SOURCE_EXTENSION_MAIL_SUBMISSION)
                transport = registry.ref_source(submission.get_transport_uid())
            print(f'account {account.get_display_name()}: enabled={account.get_enabled()} '
                  f'backend={mail.get_backend_name()} {login(account)}')
            if identity is not None:
                ident = identity.get_extension(EDataServer.SOURCE_EXTENSION_MAIL_IDENTITY)
                print(f'  identity: enabled={identity.get_enabled()} '
                      f'parent={identity.get_parent() == account.get_uid()} '
                      f'address={ident.get_address()} name={ident.get_name()}')
            if transport is not None:
                backend = transport.get_extension(EDataServer.SOURCE_EXTENSION_MAIL_TRANSPORT)
                print(f'  transport: enabled={transport.get_enabled()} '
                      f'parent={transport.get_parent() == account.get_uid()} '
                      f'backend={backend.get_backend_name()} {login(transport)}')
        return 0
    finally:
        registry_process.terminate()
        registry_process.wait()


sys.exit(main())
