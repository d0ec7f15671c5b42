#pragma once
// A planted feature of a group folder with its style header: its scenes file registers, no finding.
