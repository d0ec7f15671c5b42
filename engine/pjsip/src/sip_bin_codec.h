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

} // namespace sipbin
