#pragma once

#include "support/Testing.h"

#include <Arcavel/VXCLIOptionData.h>
#include <Arcavel/VXSession.h>
#include <Arcavel/VXXML.h>

/// A number and the status word that comes with it.
using Reading = std::pair<VXUINT32, VXUINT32>;

inline Reading readingOf(VXOptionData& options, VXUINT32 id)
{
    Reading reading;
    reading.second = options.getInt32(id, &reading.first);
    return reading;
}

template <class T>
T* objectOf(VXOptionData& options, VXUINT32 id)
{
    void* object = nullptr;
    options.getObject(id, &object);
    return static_cast<T*>(object);
}

/// A new command-line option set.
class OptionsTest : public testing::Test {
protected:
    VXUINT32 number(VXUINT32 id) { return readingOf(*m_options, id).first; }
    Reading reading(VXUINT32 id) { return readingOf(*m_options, id); }

    VXString text(VXUINT32 id)
    {
        VXCSTR value = nullptr;
        m_options->getString(id, &value);
        return value;
    }

    /// The items of a string list, each followed by "|".
    VXString items(VXUINT32 id)
    {
        VXString joined;
        VXCSTR item = nullptr;
        for (VXUINT32 index = 0; m_options->getStringItem(id, index, &item) == 0; ++index)
            joined.append(item).append(L"|");
        return joined;
    }

    void load(const std::string& sections, VXUINT32 flags = 0)
    {
        const std::string blob = "<brevik>" + sections + "</brevik>";
        ASSERT_NE(m_options->load(blob.c_str(), static_cast<VXUINT32>(blob.size() + 1), flags), 0u);
    }

    /// An element below the root of the saved document.
    VXXMLElementPtr saved(const std::string& path, VXUINT32 flags = 0)
    {
        return vxCreateXMLDocument(m_options->saveToBuffer(flags).chars())->findElement(("brevik/" + path).c_str());
    }

    /// Goes on with a new set that has loaded what the present one saves.
    void reload()
    {
        const VXBuffer blob = m_options->saveToBuffer();
        m_options = vxCreateCLIOptionData(m_session);
        ASSERT_EQ(m_options->load(blob.base(), blob.size(), 0), blob.size());
    }

    VXPtr<VXSession> m_session = vxCreateSession();
    VXPtr<VXCLIOptionData> m_options = vxCreateCLIOptionData(m_session);
};
