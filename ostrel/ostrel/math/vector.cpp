/*
 * Writes a vector in one stream call. Each element goes through std::to_chars into a stack buffer
 * of 32 characters per element. The operator is explicitly instantiated for the four aliases that
 * the header declares extern.
 */
#include <ostrel/math/vector.h>

#include <charconv>
#include <ostream>
#include <system_error>

namespace ostrel {

template <class T, std::size_t N>
std::ostream& operator<<(std::ostream& out, const Vector<T, N>& v) {
    // Shortest text that reads back to the same value; independent of the locale.
    char buffer[N * 32];
    char* end = buffer;
    *end++ = '[';
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) {
            *end++ = ',';
            *end++ = ' ';
        }
        // The limit keeps one character free for the closing bracket.
        end = std::to_chars(end, buffer + sizeof(buffer) - 1, v[i]).ptr;
    }
    *end++ = ']';
    return out.write(buffer, end - buffer);
}

template std::ostream& operator<<(std::ostream&, const Vector2f&);
template std::ostream& operator<<(std::ostream&, const Vector3f&);
template std::ostream& operator<<(std::ostream&, const Vector4f&);
template std::ostream& operator<<(std::ostream&, const Color4&);

}  // namespace ostrel
