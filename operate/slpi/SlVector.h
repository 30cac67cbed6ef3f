/*
 * Puts a small interface over a std::vector, which holds copies of the values and grows as needed.
 */
#pragma once

#include <cstddef>
#include <vector>

// A sequence of the platform's C++ interface.
template <typename T>
class SlVector final {
public:
    SlVector() = default;

    void push_back(const T& value) { m_items.push_back(value); }
    void append(const T& value) { m_items.push_back(value); }
    void clear() { m_items.clear(); }
    std::size_t size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.empty(); }
    // The index is not checked; it must be below size().
    const T& operator[](std::size_t index) const { return m_items[index]; }
    T& operator[](std::size_t index) { return m_items[index]; }
    // Loops see the elements as read-only, and adding elements may invalidate the iterators.
    typename std::vector<T>::const_iterator begin() const { return m_items.begin(); }
    typename std::vector<T>::const_iterator end() const { return m_items.end(); }

private:
    std::vector<T> m_items;
};
