#!/usr/bin/python3
# Reads what a screen reader would find of a program's page on the accessibility bus
# (AT-SPI), and prints it as lines of tab-separated fields:
#   control <role> <name> <focused 0/1>   every control shown on the page
#   region  <role> <live> <text>          every live region shown (role status or alert)
#   image   <role> <name>                 every picture shown
#   cell    <role> <text>                 every table cell and header shown
#   focus   <role> <name>                 the object that has the keyboard focus
# Usage: accessibility_bus.py <process id> [<name the focused object must have>]
# With a name, it reads again until the focus is there or 10 seconds have passed, since the
# engine updates the bus a moment after the page changes.
import sys
import time

import pyatspi

LIVE_ROLES = ('status bar', 'alert', 'notification', 'log', 'timer', 'marquee')


def clean(text):
    return ' '.join((text or '').split('\t')).replace('\n', ' ')


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def live_value(accessible):
    try:
        attributes = dict(a.split(':', 1) for a in accessible.getAttributes() if ':' in a)
    except Exception:
        return ''
    return attributes.get('live', attributes.get('container-live', ''))


def text_of(accessible):
    """The text of the object and of everything inside it."""
    try:
        own = accessible.queryText().getText(0, -1)
    except NotImplementedError:
        own = accessible.name or ''
    parts = [own.replace('\ufffc', ' ')]
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            parts.append(text_of(child))
    return ' '.join(part for part in parts if part.strip())


def read(pid):
    app = application(pid)
    lines, focus = [], None
    if app is None:
        return ['error\tno application with process id %d on the bus' % pid], None

    def visit(accessible, inside_document):
        nonlocal focus
        try:
            state = accessible.getState()
            role = accessible.getRoleName()
        except Exception:
            return
        if inside_document and not state.contains(pyatspi.STATE_SHOWING):
            return
        focused = state.contains(pyatspi.STATE_FOCUSED)
        if focused:
            focus = accessible  # the deepest focused object wins: children come later
        if inside_document:
            if role in LIVE_ROLES:
                lines.append('region\t%s\t%s\t%s' % (role, live_value(accessible),
                                                     clean(text_of(accessible))))
            elif role in ('table cell', 'row header', 'column header'):
                lines.append('cell\t%s\t%s' % (role, clean(text_of(accessible))))
            elif role == 'image':
                lines.append('image\t%s\t%s' % (role, clean(accessible.name)))
            elif state.contains(pyatspi.STATE_FOCUSABLE):
                lines.append('control\t%s\t%s\t%d' % (role, clean(accessible.name), focused))
        now_inside = inside_document or role == 'document web'
        for index in range(accessible.childCount):
            child = accessible.getChildAtIndex(index)
            if child is not None:
                visit(child, now_inside)

    visit(app, False)
    return lines, focus


def main():
    pid = int(sys.argv[1])
    wanted = sys.argv[2] if len(sys.argv) > 2 else None
    deadline = time.monotonic() + 10
    while True:
        lines, focus = read(pid)
        name = clean(focus.name) if focus is not None else ''
        if wanted is None or name == wanted or time.monotonic() > deadline:
            break
        time.sleep(0.1)
    for line in lines:
        print(line)
    if focus is not None:
        print('focus\t%s\t%s' % (focus.getRoleName(), name))


if __name__ == '__main__':
    main()
