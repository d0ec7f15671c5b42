#pragma once
// Media types and directions shared by the media components and the user agent.

enum pjmedia_type {
    PJMEDIA_TYPE_NONE = 0,
    PJMEDIA_TYPE_AUDIO = 1,
    PJMEDIA_TYPE_VIDEO = 2,
    PJMEDIA_TYPE_APPLICATION = 3,
    PJMEDIA_TYPE_UNKNOWN = 4,
};

// Direction bits: 1 encoding (sending), 2 decoding (receiving).
enum pjmedia_dir {
    PJMEDIA_DIR_NONE = 0,
    PJMEDIA_DIR_ENCODING = 1,
    PJMEDIA_DIR_DECODING = 2,
    PJMEDIA_DIR_ENCODING_DECODING = 3,
};
