#pragma once

#include <Arcavel/VXObject.h>

#include <vector>

/// Hands out the elements of a collection; `T` is a VXPtr or a plain pointer. Not thread-safe.
template <class T>
class VXObjectIterator : public virtual VXObject {
public:
    /// Starts again with the first element.
    virtual void reset() = 0;
    /// The next element, or an empty one at the end.
    virtual T next() = 0;
};

/// An iterator over a list of its own, so the collection may change meanwhile.
template <class T>
class ObjectIterator final : public VXObjectIterator<T> {
public:
    static VXPtr<ObjectIterator> create(std::vector<T> elements = {})
    {
        return vxMake<ObjectIterator>(std::move(elements));
    }
    explicit ObjectIterator(std::vector<T> elements) : m_elements(std::move(elements)) {}

    void push_back(T element) { m_elements.push_back(std::move(element)); }

    void reset() override { m_position = 0; }
    T next() override { return m_position < m_elements.size() ? m_elements[m_position++] : T(); }

private:
    std::vector<T> m_elements;
    std::size_t m_position = 0;
};
