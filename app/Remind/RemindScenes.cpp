/*
 * Binds each identifier of the "Remind" storyboard to a lambda that builds a new controller, so
 * each instantiation starts from default members and the caller fills in its inputs before showing
 * it.
 */
#include "RemindScenes.h"

#include "RemindControllers.h"

void OLRegisterRemindScenes()
{
    UIStoryboard::registerScene("Remind", "RemindList", [] { return new RemindListTController; });
    UIStoryboard::registerScene("Remind", "RemindDetail", [] { return new RemindDetailTController; });
    UIStoryboard::registerScene("Remind", "RemindPerson", [] { return new RmdSelPersonTController; });
    UIStoryboard::registerScene("Remind", "RemindTitle", [] { return new RmdInputTitleTController; });
    UIStoryboard::registerScene("Remind", "RemindAhead", [] { return new RmdSelAheadTController; });
    UIStoryboard::registerScene("Remind", "RemindPeriod", [] { return new RmdSelPeriodTController; });
}
