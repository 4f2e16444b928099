// The IP address entry of the rule editors: the address as one number with the first field in
// the most significant byte, typed the way users type addresses.
#include <QLineEdit>
#include <QTest>

#include "../ui/test_frame_support.h"
#include "kit/ipaddressedit.h"

namespace {

using IpAddressEditTest = FrameTest;

TEST_F(IpAddressEditTest, NumberAndFieldsAgree) {
    IpAddressEdit edit;
    EXPECT_TRUE(edit.IsBlank());
    EXPECT_EQ(edit.Address(), 0u);
    edit.SetAddress(0xC0A80001);
    EXPECT_EQ(edit.Field(0)->text(), "192");
    EXPECT_EQ(edit.Field(1)->text(), "168");
    EXPECT_EQ(edit.Field(2)->text(), "0");
    EXPECT_EQ(edit.Field(3)->text(), "1");
    EXPECT_EQ(edit.Address(), 0xC0A80001u);
    edit.SetAddress(0xFFFFFFFF);
    EXPECT_EQ(edit.Address(), 0xFFFFFFFFu);
    // No address shows empty, and an empty field beside a number counts as 0.
    edit.SetAddress(0);
    EXPECT_TRUE(edit.IsBlank());
    edit.Field(0)->setText("10");
    EXPECT_EQ(edit.Address(), 0x0A000000u);
}

TEST_F(IpAddressEditTest, TypingMovesFromFieldToFieldAndCutsAt255) {
    IpAddressEdit edit;
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    edit.Field(0)->setFocus();
    // A dot ends a short field, a third digit ends a full one; letters are not taken.
    for (const char* key : {"1", "0", ".", "2", "5", "5", "x", "3", ".", "4", "4", "4"})
        QTest::keyClicks(edit.focusWidget(), key);
    EXPECT_EQ(edit.Field(0)->text(), "10");
    EXPECT_EQ(edit.Field(1)->text(), "255");
    EXPECT_EQ(edit.Field(2)->text(), "3");
    EXPECT_EQ(edit.Field(3)->text(), "255") << "444 is cut to 255";
    EXPECT_EQ(edit.Address(), 0x0AFF03FFu);
    // Backspace through an emptied field goes back to the one before.
    edit.Field(3)->setFocus();
    edit.Field(3)->end(false);
    for (int i = 0; i < 4; ++i) QTest::keyClick(edit.focusWidget(), Qt::Key_Backspace);
    EXPECT_EQ(edit.focusWidget(), edit.Field(2));
    EXPECT_EQ(edit.Field(3)->text(), "");
    EXPECT_EQ(edit.Field(2)->text(), "3");
}

}  // namespace
