// A scene registered in the scenes file of a feature inside a group folder: no finding.
void plantedBudScene() { UIStoryboard::registerScene("Setting", "Bud", [] { return nullptr; }); }
