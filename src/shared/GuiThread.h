#pragma once

#include <functional>

// Hands work from any thread to the GUI thread, which runs it later, in the order handed. The
// work waits in a list under a std::mutex, and a queued call without arguments wakes the GUI
// thread to take it: every hand-off passes through a lock that ThreadSanitizer sees, which those
// of Qt's event queue are not (Debian's Qt is built without it).

// Readies the hand-off. Called on the GUI thread, once the application object exists, before
// another thread hands work over; calling it again does nothing.
void prepareGuiThread();

// Runs task on the GUI thread and returns true. Without an application object (gone, or never
// prepared for) task is destroyed unrun, here and now, and false returned; a task still waiting
// when the application object goes is destroyed unrun on the GUI thread.
bool runOnGuiThread(std::function<void()> task);
