/*
 * Checks the option set of the graphical program: its defaults, what its setters keep, how
 * sections of an XML file are read and written, and how a policy changes and locks values. One
 * object serves the general options as well as the view and mail settings, reached through vx_qi.
 * Tests change it by number, status, text or loaded XML and then mostly read back a value together
 * with its status bits, since either can be wrong alone.
 */
#include "OptionsTesting.h"
#include "options/GUIOptionData.h"
#include "options/PolicyData.h"
#include "support/TempFolder.h"

#include <Arcavel/VXGUIOptionData.h>

namespace {

constexpr VXUINT32 kSwitch = 88;
constexpr VXUINT32 kOffSwitch = 89;
constexpr VXUINT32 kInvertedSwitch = 137;
constexpr VXUINT32 kInvertedMailBit = 166;
constexpr VXCHAR kOfficeFilter[] = L"*.doc;*.xls;*.ppt;*.docx;*.xlsx;*.pptx;*.txt;*.csv";

class GraphicalOptions : public testing::Test {
protected:
    Reading reading(VXUINT32 id) { return readingOf(*m_options, id); }
    // The pointer starts as null, so an option that gives out no text compares equal to an empty
    // VXString.
    std::pair<VXString, VXUINT32> text(VXUINT32 id)
    {
        VXCSTR value = nullptr;
        const VXUINT32 status = m_options->getString(id, &value);
        return {VXString(value), status};
    }
    /// The section of a saved options file.
    VXXMLElementPtr saved(const char* section)
    {
        return vxCreateXMLDocument(m_options->saveToBuffer().chars())
            ->findElement((std::string("brevik/") + section).c_str());
    }
    // The length passed in and expected back counts the terminating zero. A failed ASSERT leaves
    // only this helper, so the calling test still goes on.
    void load(const std::string& sections)
    {
        const std::string blob = "<brevik>" + sections + "</brevik>";
        ASSERT_EQ(m_options->load(blob.c_str(), static_cast<VXUINT32>(blob.size() + 1), 0), blob.size() + 1);
    }

    // Declared first because the options below are created from it.
    VXPtr<VXSession> m_session = vxCreateSession();
    VXPtr<VXGUIOptionData> m_options = vxCreateGUIOptionData(m_session);
};

TEST_F(GraphicalOptions, ReportsItsOwnDefaults)
{
    EXPECT_FALSE(m_options->isDirty());
    EXPECT_EQ(reading(86), Reading(1, 0x11));
    EXPECT_EQ(reading(kOffSwitch), Reading(0, VX_STATUS_DEFAULT));
    EXPECT_EQ(reading(kInvertedSwitch), Reading(1, 0x11));
    EXPECT_EQ(reading(VX_GUI_OPT_RECENT_LENGTH), Reading(10, VX_STATUS_DEFAULT));
    // The reset value is not the pattern against which the word counts as default.
    EXPECT_EQ(reading(VX_GUI_OPT_MAIL_FLAGS), Reading(MailAttachData::kResetFlags, 0));
    EXPECT_EQ(text(VX_GUI_OPT_EXPIRY_THRESHOLDS), std::pair(VXString(L"15,7,1"), VXUINT32{VX_STATUS_DEFAULT}));
    EXPECT_EQ(text(VX_GUI_OPT_OFFICE_FILTER), std::pair(VXString(kOfficeFilter), VXUINT32{VX_STATUS_ON}));
    EXPECT_EQ(text(VX_GUI_OPT_MAIL_NAME).second, VX_STATUS_DEFAULT);
    EXPECT_EQ(m_options->getPathMode(4), 2u);
    EXPECT_EQ(m_options->getPath(4), nullptr);
    // Path 4 can be read, giving mode 2 and a null path, but it refuses to be set.
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, m_options->setPath(4, L"/tmp"));
    EXPECT_TRUE(vx_qi<VXViewOptionData>(m_options) && vx_qi<VXMailAttachData2>(m_options));
    EXPECT_TRUE(vx_qi<VXCommonOptionData>(m_options));
}

TEST_F(GraphicalOptions, SettersKeepWhatTheirFieldsHold)
{
    // Each row holds what is set, then what reads back. Office flag 0x2 goes with 0x20: 0x20 comes
    // back as 0x22, and 0x2 alone is dropped. The recent length keeps 16 bits, so 70000 becomes
    // 70000 - 65536 = 4464.
    const std::pair<VXUINT32, VXUINT32> numbers[][2] = {
        {{VX_GUI_OPT_OFFICE_FLAGS, 0x20}, {VX_GUI_OPT_OFFICE_FLAGS, 0x22}},
        {{VX_GUI_OPT_OFFICE_FLAGS, 0x2}, {VX_GUI_OPT_OFFICE_FLAGS, 0}},
        {{VX_GUI_OPT_RECENT_LENGTH, 70000}, {VX_GUI_OPT_RECENT_LENGTH, 4464}},
        {{kInvertedSwitch, 0}, {kInvertedSwitch, 0}},
    };
    for (const auto& [given, kept] : numbers) {
        m_options->setInt32(given.first, given.second);
        EXPECT_EQ(reading(kept.first).first, kept.second) << given.first;
    }
    EXPECT_TRUE(m_options->isDirty());

    // The scanner's texts are kept and saved, but the graphical program gives none out.
    m_options->setString(VX_OPT_SCAN_PROGRAM, L"scan");
    EXPECT_EQ(text(VX_OPT_SCAN_PROGRAM), std::pair(VXString(), VXUINT32{VX_STATUS_DEFAULT}));
    EXPECT_STREQ(saved("virus_scan/program")->getText(), "scan");

    // The number is the opposite of mail flag 0x200: switching the status on sets the bit and
    // reads as 0, and going back to the default reads as 1.
    m_options->setStatus(kInvertedMailBit, VX_STATUS_ON, 0);
    EXPECT_EQ(reading(kInvertedMailBit).first, 0u);
    EXPECT_EQ(reading(VX_GUI_OPT_MAIL_FLAGS).first & 0x200, 0x200u);
    m_options->setStatus(kInvertedMailBit, VX_STATUS_DEFAULT, 0);
    EXPECT_EQ(reading(kInvertedMailBit), Reading(1, VX_STATUS_DEFAULT));
}

TEST_F(GraphicalOptions, SectionsLoadAsStoredFilesHoldThem)
{
    // Empty attributes differ by setting: the thresholds and the mail name fall back to their
    // defaults, while an empty skip pattern stays empty. Flags may be decimal or hexadecimal.
    load("<brevikc keep='me'/><brevikw flags='0x2000' cert_expire_threshold=''/><office flags='2'/>"
         "<mail_attach flags='919775' name='' skip='' compress_domain='a.example'/><view><other/></view>");
    EXPECT_EQ(reading(86).first, 0u);
    EXPECT_EQ(reading(VX_GUI_OPT_RECENT_LENGTH).first, 10u);
    EXPECT_EQ(text(VX_GUI_OPT_EXPIRY_THRESHOLDS).first, VXString(L"15,7,1"));
    // From a file, 2 grows to 0xE2, whereas the setter reduces it to 0. The 32 loaded further down
    // becomes 34, just as it does in the setter.
    EXPECT_EQ(reading(VX_GUI_OPT_OFFICE_FLAGS).first, 0xE2u);
    auto* mail = vx_qi<VXMailAttachData2>(m_options);
    EXPECT_EQ(mail->getFlags(), MailAttachData::kResetFlags);
    EXPECT_EQ(text(VX_GUI_OPT_MAIL_NAME).first, VXString(MailAttachData::kDefaultName));
    EXPECT_EQ(VXString(mail->getSkipPattern()), VXString());
    EXPECT_STREQ(mail->getFilter(VXMailAttachData2::VX_MAIL_COMPRESS_DOMAINS), L"a.example");
    // A view element with a child but no columns gives 0 columns, while the empty one loaded later
    // gives 17.
    EXPECT_EQ(vx_qi<VXViewOptionData>(m_options)->getColumnCount(), 0u);
    // Loading does not count as an edit.
    EXPECT_FALSE(m_options->isDirty());

    // Empty parts are dropped, at both ends as well as in the middle.
    mail->setSkipPattern(L";;*.a;;;*.b;");
    EXPECT_STREQ(mail->getSkipPattern(), L"*.a;*.b");
    // An attribute that none of the settings read above uses is still carried through to the saved
    // text.
    EXPECT_STREQ(saved("brevikc")->getAttributeValue("keep"), "me");
    EXPECT_STREQ(
        vxCreateXMLDocument(m_options->saveToBuffer().chars())->findElement("brevik")->getAttributeValue("version"),
        "7.0");
    load("<office flags='32'/><view/>");
    EXPECT_EQ(reading(VX_GUI_OPT_OFFICE_FLAGS).first, 34u);
    EXPECT_EQ(vx_qi<VXViewOptionData>(m_options)->getColumnCount(), 17u);
}

TEST_F(GraphicalOptions, EverySettingSurvivesAFile)
{
    // Quotes, angle brackets and letters outside ASCII come back unchanged only if saving and
    // loading agree on escaping and encoding.
    m_options->setPath(VX_PATH_SECURE_SAVE, L"/srv/\"<secure>\" grüß");
    m_options->setPathMode(VX_PATH_OPEN, 7);
    m_options->setInt32(VX_GUI_OPT_TEMP_DELETE, 2);
    m_options->setString(VX_GUI_OPT_MAIL_EXTENSION, L"zipx");
    m_options->setInt64(VX_GUI_OPT_MAIL_MIN_SIZE, 1ull << 40);
    auto* view = vx_qi<VXViewOptionData>(m_options);
    const VXViewOptionData::ColumnInfo columns[] = {{1, 16, 80}, {0, 3, 0}};
    view->setColumns(2, columns);
    view->setViewMode(4);

    const TempFolder folder;
    ASSERT_EQ(m_options->save(folder.widePath("brevikw.xml"), 0), VX_S_OK);
    // The second save has to replace an existing file, and the result must still be open to its
    // owner alone.
    ASSERT_EQ(m_options->save(folder.widePath("brevikw.xml"), 0), VX_S_OK);
    EXPECT_EQ(folder.run("stat -c %a brevikw.xml"), "600\n");
    const auto loaded = vxCreateGUIOptionData(m_session);
    ASSERT_EQ(loaded->load(folder.widePath("brevikw.xml"), 0), VX_S_OK);
    EXPECT_STREQ(loaded->getPath(VX_PATH_SECURE_SAVE), L"/srv/\"<secure>\" grüß");
    EXPECT_EQ(loaded->getPathMode(VX_PATH_OPEN), 7u);
    EXPECT_EQ(readingOf(*loaded, VX_GUI_OPT_TEMP_DELETE).first, 2u);
    VXUINT64 size = 0;
    loaded->getInt64(VX_GUI_OPT_MAIL_MIN_SIZE, &size);
    EXPECT_EQ(size, 1ull << 40);
    VXViewOptionData::ColumnInfo read[3] = {};
    auto* loadedView = vx_qi<VXViewOptionData>(loaded);
    ASSERT_EQ(loadedView->getColumnCount(), 2u);
    // Asking for three columns when two are stored is allowed, and the entries are filled from the
    // front.
    loadedView->getColumns(3, read);
    EXPECT_TRUE(read[0] == columns[0] && read[1] == columns[1]);
    EXPECT_EQ(loadedView->getViewMode(), 4u);
    // A missing file is reported through the status and does not raise.
    EXPECT_EQ(loaded->load(folder.widePath("missing.xml"), 0), VX_E_FAIL);
}

TEST_F(GraphicalOptions, APolicyLocksAndCopiesTheMailBits)
{
    const auto policy = vxMake<PolicyData>(m_session, VX_OPTION_TYPE_GUI);
    ASSERT_TRUE(
        policy->loadXML(vxCreateXMLDocument("<policy lock_flags='0x1010000'><brevik><brevikw flags='0x0'/></brevik>"
                                            "<mail_attach flags='0x0'/><brevikw flags='0x200'/></policy>"),
                        0));
    // An explicit 0 makes sure that the 1 read below comes from the policy and overrides a value
    // already chosen.
    m_options->setInt32(kOffSwitch, 0);
    ASSERT_EQ(policy->apply(m_options, 0), VX_S_OK);
    // Lock 0x10000 holds mail bit 0x1, and bits 0x20000 to 0x80000 are copied always.
    EXPECT_EQ(reading(VX_GUI_OPT_MAIL_FLAGS).first, MailAttachData::kResetFlags & ~0xE0001u);
    EXPECT_EQ(reading(kOffSwitch).first, 1u);
    EXPECT_EQ(reading(kSwitch), Reading(0, VX_STATUS_LOCKED));
    EXPECT_EQ(reading(165).second & VX_STATUS_LOCKED, VX_STATUS_LOCKED);
    // The lock is cleared through the options, but the policy must report it as gone too, so the
    // two have to stay in step after apply.
    m_options->setStatus(kSwitch, 0, VX_STATUS_LOCKED);
    EXPECT_EQ(policy->getLockStatus(kSwitch), 0u);
}

} // namespace
