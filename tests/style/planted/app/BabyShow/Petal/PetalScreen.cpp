// A feature inside a group folder without its style header, registering a scene outside its scenes file.
void plantedPetalScene() { UIStoryboard::registerScene("Setting", "Petal", [] { return nullptr; }); }
