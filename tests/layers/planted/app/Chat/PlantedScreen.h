#pragma once
// A screen's header: it may bring managers in.
