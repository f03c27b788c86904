#pragma once

// The conversion tests: a J82 settings object with resource 110, whose
// supported document a case edits before it derives the current settings
// again.
#include "tests/common/j82_model/j82_settings_harness.h"

namespace scanwindowtest {

using namespace j82test;

class Conversion : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_settings.InitWith()); }

    MSXML6StoreBSTR& Doc() { return m_settings.Supported(); }
    const WindowDescriptor& Front() const { return m_settings.FrontWindow(); }

    // Makes the front image source scan the stream given (Color1, Gray1 or
    // Mono1) instead of Color1.
    void SelectFrontStream(const std::u16string& id)
    {
        ASSERT_TRUE(SetAttributeOf(Doc(), kColor1, u"IsSet", u"false"));
        ASSERT_TRUE(SetAttributeOf(Doc(), u"//Item[@Name=\"Stream\"][@ID=\"" + id + u"\"]", u"IsSet", u"true"));
    }
    static std::u16string Stream(const std::u16string& id) { return u"//Item[@Name=\"Stream\"][@ID=\"" + id + u"\"]"; }

    RecordedSettingsLog m_log;
    J82Settings m_settings;
};

}  // namespace scanwindowtest
