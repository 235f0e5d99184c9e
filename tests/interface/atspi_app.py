"""Finding a process's application in the desktop's accessibility tree (AT-SPI)."""
import time

import pyatspi


def find_application(pid):
    """The accessible application of process pid, waiting up to ten seconds for it; or None."""
    for _ in range(100):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.get_process_id() == pid:
                return app
        time.sleep(0.1)
    return None
