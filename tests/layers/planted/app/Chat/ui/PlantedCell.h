#pragma once
// Another piece that only draws: fine beside it.
