#pragma once
// Registers the reminder screens of "Remind": "RemindList", "RemindDetail", "RemindPerson", "RemindTitle",
// "RemindAhead" and "RemindPeriod".
void OLRegisterRemindScenes();
