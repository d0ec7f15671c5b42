// A feature folder without its style header, whose screen registers its own scene.
void plantedWebScene() { UIStoryboard::registerScene("WebView", "WebView", [] { return new WebViewController; }); }
