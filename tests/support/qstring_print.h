#pragma once
// A QString in a Google Test failure reads as its text in quotes. One definition for every test file, so that
// files compiled together in one batch (ol_unity_build) do not define it twice.
#include <QString>

#include <ostream>

#include "qstring_print.h"
