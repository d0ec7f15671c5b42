#pragma once
// Planted: Qt in the engine.
#include <QString>
#include <cstdint>
