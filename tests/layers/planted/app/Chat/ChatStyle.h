#pragma once
// A style header: fine in a piece that only draws.
