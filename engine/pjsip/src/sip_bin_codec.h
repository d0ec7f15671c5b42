#pragma once
// Registration of writers and readers into the handler table (called by sip_bin_init).
#include "pjsip/sip_bin.h"

namespace sipbin {

void register_writers();
void register_readers();
// Fills (or empties) the binary print slots of the message model's header tables and text bodies.
void install_model_hooks(bool on);

void register_encoder(std::uint8_t id, sip_bin_encoder_t encoder);
void register_reader(std::uint8_t id, const char* name, std::uint8_t value_type, sip_bin_text_trans_t trans,
                     std::uint8_t fixed_len = 0, const char* prefix = nullptr, const char* suffix = nullptr,
                     sip_bin_id2text_t id2text = nullptr);
void register_nested(std::uint8_t id, const char* name, std::uint8_t value_type, sip_bin_nested_text_t begin,
                     sip_bin_nested_text_t end, sip_bin_nested_text_t separator);

// Translates one child of the message attribute (at nesting depth 2) into the text the message's
// translation holds for it; false when the scanner would refuse it there.
bool translate_message_child(const std::uint8_t* a, std::size_t avail, std::size_t* consumed, char* text,
                             std::size_t space, std::size_t* text_len);

// Copies the text of SIP domain `id` into `pool`; false for an id past the end or an unset name.
bool sip_domain_text(unsigned id, pj_pool_t* pool, std::string_view* out);

} // namespace sipbin
