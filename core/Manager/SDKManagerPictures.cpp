/*
 * Forwards to the engine's pattern generator and Y4M reader, converting only the path and the
 * error text between QString and std::string.
 */
#include "Manager/SDKManagerPictures.h"

#include "pjmedia-videodev/vid_pattern.h"
#include "pjmedia-videodev/y4m.h"

namespace SDKManagerPictures {

void fillSyntheticPicture(unsigned n, unsigned width, unsigned height, std::uint8_t* i420)
{
    pjmedia_vid_pattern_fill(n, width, height, i420);
}

// Holds the engine's reader by value, so its type stays out of the header.
struct Y4MReader::Impl {
    pjmedia_y4m_reader reader;
};

Y4MReader::Y4MReader() : m_impl(std::make_unique<Impl>()) {}
// Defaulted here because unique_ptr can delete Impl only where the type is complete.
Y4MReader::~Y4MReader() = default;
bool Y4MReader::open(const QString& path) { return m_impl->reader.open(path.toStdString()); }
bool Y4MReader::next(std::vector<std::uint8_t>& out) { return m_impl->reader.next(out); }
void Y4MReader::rewind() { m_impl->reader.rewind(); }
unsigned Y4MReader::width() const { return m_impl->reader.width(); }
unsigned Y4MReader::height() const { return m_impl->reader.height(); }
QString Y4MReader::error() const { return QString::fromStdString(m_impl->reader.error()); }

} // namespace SDKManagerPictures
