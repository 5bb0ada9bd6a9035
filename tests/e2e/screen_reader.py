# SPDX-License-Identifier: MIT
"""Drives the running panel over AT-SPI, as a screen reader and its user do.

Usage: screen_reader.py warning READY_FILE
           The panel, started once READY_FILE exists, opens with a warning box: the box is
           announced when it appears, its text can be read, and OK closes it.
       screen_reader.py session
           Every bar tells its readout's number and range; RUN, a typed TIME preset with its
           SET, Position H set to 50 and SEND DATA, each through the accessibility bus.
Prints what it checks; exits non-zero on the first check that fails. Every wait is bounded.
"""
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

APPLICATION = "vx731k-panel"
# Roles are compared, never their names, which differ between releases of AT-SPI ("push button"
# on Debian 12, "button" on Debian 13).
ALERT = pyatspi.ROLE_ALERT
FILLER = pyatspi.ROLE_FILLER
LABEL = pyatspi.ROLE_LABEL
PANEL = pyatspi.ROLE_PANEL
PUSH_BUTTON = pyatspi.ROLE_PUSH_BUTTON
SLIDER = pyatspi.ROLE_SLIDER
TEXT = pyatspi.ROLE_TEXT
# What a bar may show itself as; the check on its role comes after the checks on its numbers.
BAR_ROLES = (SLIDER, pyatspi.ROLE_SCROLL_BAR)
heard = []


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)
    print("ok:", what)


def spelled(roles):
    """The roles' names as this release spells them, for messages only."""
    return "/".join(Atspi.role_get_name(role)
                    for role in (roles if isinstance(roles, tuple) else (roles,)))


def hear(event):
    try:
        heard.append((event.type, event.source.getRole(), event.source.name))
    except Exception:  # the source may be gone by now
        heard.append((event.type, None, ""))


def listen(*event_types):
    for event_type in event_types:
        pyatspi.Registry.registerEventListener(hear, event_type)


def pump_until(seconds, condition):
    """Delivers events until the condition holds or the time is up; the condition's last answer."""
    deadline = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while True:
        while context.pending():
            context.iteration(False)
        answer = condition()
        if answer or time.monotonic() > deadline:
            return answer
        time.sleep(0.02)


def application():
    for candidate in pyatspi.Registry.getDesktop(0):
        if candidate is not None and candidate.name == APPLICATION:
            return candidate
    return None


def find(node, role, name=None, description=None):
    roles = role if isinstance(role, tuple) else (role,)
    for found in pyatspi.findAllDescendants(node, lambda n: n.getRole() in roles):
        if (name is None or found.name == name) and (
            description is None or found.description == description
        ):
            return found
    raise Failure(f"no {spelled(role)} named {name!r} described {description!r}")


def showing_window(role):
    app = application()
    for window in app or []:
        # A window that has just gone, such as a box closed by OK, is still listed a moment.
        if window is None:
            continue
        try:
            if window.getRole() == role and window.getState().contains(pyatspi.STATE_SHOWING):
                return window
        except GLib.GError:
            continue
    return None


def press(control):
    actions = control.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    check("Press" in names, f"{control.name} can be pressed ({names})")
    actions.doAction(names.index("Press"))


def heard_event(event_type, role, name):
    return (event_type, role, name) in heard


def warning(ready_file):
    listen("window:activate", "focus:")
    open(ready_file, "w").close()
    box = pump_until(20, lambda: showing_window(ALERT))
    check(box is not None, "a warning box appears as an alert")
    check(
        pump_until(5, lambda: heard_event("window:activate", ALERT, box.name)),
        f"the box is announced when it appears, titled {box.name!r}",
    )
    text = find(box, LABEL).name
    print("the box reads:", text)
    check(text.startswith("Cannot open Com1"), "the box's text can be read")
    ok = find(box, PUSH_BUTTON, "OK")
    check(pump_until(5, lambda: heard_event("focus:", PUSH_BUTTON, "OK")), "OK has the focus")
    press(ok)
    check(pump_until(10, lambda: showing_window(FILLER)) is not None, "OK closes the box")


def number(text):
    return int(float(text))


def session():
    listen("object:property-change:accessible-value", "focus:")
    window = pump_until(20, lambda: showing_window(FILLER))
    check(window is not None, "the main window is there")
    panel = find(window, PANEL, "Video Insert")

    # Each bar tells the number its readout shows, in the readout's range.
    for name, lowest, highest in (
        ("Position H", 1, 123),
        ("Position V", 1, 58),
        ("Size H", 1, 12),
        ("Size V", 1, 3),
    ):
        bar = find(panel, BAR_ROLES, name)
        value = bar.queryValue()
        shown = find(panel, TEXT, name).queryText().getText(0, -1)
        check(
            (value.currentValue, value.minimumValue, value.maximumValue)
            == (number(shown), lowest, highest),
            f"{name} says {value.currentValue:g} in {value.minimumValue:g}..{value.maximumValue:g}"
            f", its readout shows {shown} in {lowest}..{highest}",
        )
        # A slider's value is spoken as it stands; a scroll bar's as a percentage, if at all.
        check(bar.getRole() == SLIDER, f"{name} is a slider")

    press(find(window, PUSH_BUTTON, "RUN"))

    # The user reaches TIME, types a preset, and presses its own SET.
    preset = find(window, PANEL, "Generator Preset")
    time_box = find(preset, TEXT, "TIME")
    time_box.queryComponent().grabFocus()
    check(pump_until(5, lambda: heard_event("focus:", TEXT, "TIME")), "TIME has the focus")
    subprocess.run(["xdotool", "type", "--delay", "40", "12345678"], check=True, timeout=10)
    check(
        pump_until(5, lambda: time_box.queryText().getText(0, -1) == "12345678"),
        "TIME takes the typed preset",
    )
    press(find(preset, PUSH_BUTTON, "SET", "preset the time"))
    # Text put in whole keeps to what the keys let in.
    time_box.queryEditableText().setTextContents("1234ab78")
    shown = pump_until(1, lambda: time_box.queryText().getText(0, -1) != "12345678")
    check(not shown, "TIME refuses letters put in through AT-SPI")

    # Position H set to 50 shows 50, and the change is announced.
    slider = find(panel, BAR_ROLES, "Position H")
    readout = find(panel, TEXT, "Position H")
    del heard[:]
    slider.queryValue().currentValue = 50
    check(
        pump_until(
            5,
            lambda: heard_event(
                "object:property-change:accessible-value", slider.getRole(), "Position H"
            ),
        ),
        "the new Position H is announced",
    )
    shown = readout.queryText().getText(0, -1)
    check(
        (slider.queryValue().currentValue, shown) == (50, "50"),
        f"Position H set to 50 says {slider.queryValue().currentValue:g}, its readout {shown}",
    )
    press(find(panel, PUSH_BUTTON, "SEND DATA"))


def main():
    try:
        if sys.argv[1:2] == ["warning"] and len(sys.argv) == 3:
            warning(sys.argv[2])
        elif sys.argv[1:] == ["session"]:
            session()
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except Failure as failure:
        print("FAIL:", failure, file=sys.stderr)
        print("heard:", heard, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
