#pragma once
// Late calls for tests of UIClock's fake mode: every call scheduled from now on falls due LATEMS after the time it
// asked for, as calls do on a busy main thread (0, the default, is on time; UIClock::setFake() returns to it).
#include <QtGlobal>

void UIClockSetFakeLateness(qint64 lateMs);
