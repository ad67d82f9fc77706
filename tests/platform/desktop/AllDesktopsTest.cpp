// Windows put on every desktop, and display numbers, against a private Xvfb.

#include "platform/desktop/AllDesktops.h"
#include "platform/desktop/DisplayIdentity.h"

#include "support/TestEnvironment.h"
#include "support/XvfbDisplay.h"

#include <xcb/randr.h>

#include <gtest/gtest.h>

namespace {

// The display is a member, so every test starts with a fresh X server that holds no windows or
// properties from another test, and the server goes when the fixture is destroyed.
class AllDesktopsTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        ASSERT_TRUE(display.isRunning()) << "Xvfb did not start";
    }

    // Reads up to 64 units of 32 bits from the start of the property. The result is empty when
    // there is no reply, when the property is not set (its format is then 0) or when its type
    // differs from the one asked for, since the server then sends no value.
    std::vector<uint32_t> property(xcb_window_t window, const char* name, xcb_atom_t type)
    {
        xcb_connection_t* connection = display.connection();
        auto* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, display.atom(name), type, 0, 64), nullptr);
        std::vector<uint32_t> values;
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            // The length is in bytes: two atoms give 8, and 8 / 4 leaves two values.
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }

    XvfbDisplay display;
};

} // namespace

TEST_F(AllDesktopsTest, StickyOnEveryDesktopKeepingTheOtherStates)
{
    xcb_connection_t* connection = display.connection();
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, display.root(), 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t above = display.atom("_NET_WM_STATE_ABOVE");
    // One state is there beforehand, so that an apply which replaced the list instead of adding to
    // it would show.
    display.setAtomListProperty(window, "_NET_WM_STATE", XCB_ATOM_ATOM, {above});
    EXPECT_FALSE(AllDesktops::isOnAllDesktops(connection, window));

    AllDesktops::apply(connection, display.root(), window);
    display.sync();
    EXPECT_TRUE(AllDesktops::isOnAllDesktops(connection, window));
    // 0xFFFFFFFF is the number window managers read as "all desktops".
    EXPECT_EQ(property(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), std::vector<uint32_t>{0xFFFFFFFF});
    // The vectors are compared in order: the state that was there stays first and the sticky one
    // is added behind it.
    const std::vector<uint32_t> states{above, display.atom("_NET_WM_STATE_STICKY")};
    EXPECT_EQ(property(window, "_NET_WM_STATE", XCB_ATOM_ATOM), states);

    // Again, now mapped: no state twice.
    xcb_map_window(connection, window);
    AllDesktops::apply(connection, display.root(), window);
    display.sync();
    EXPECT_EQ(property(window, "_NET_WM_STATE", XCB_ATOM_ATOM), states);
}

TEST_F(AllDesktopsTest, DisplayNumbersComeFromRandrOutputsOrTheName)
{
    xcb_connection_t* connection = display.connection();
    auto* resources = xcb_randr_get_screen_resources_current_reply(
        connection, xcb_randr_get_screen_resources_current(connection, display.root()), nullptr);
    ASSERT_NE(resources, nullptr) << "Xvfb without RandR";
    // Guards the [0] below, which would read past the reply if the list were empty.
    ASSERT_GT(xcb_randr_get_screen_resources_current_outputs_length(resources), 0);
    const xcb_randr_output_t output = xcb_randr_get_screen_resources_current_outputs(resources)[0];
    auto* info = xcb_randr_get_output_info_reply(
        connection, xcb_randr_get_output_info(connection, output, resources->config_timestamp), nullptr);
    ASSERT_NE(info, nullptr);
    // The name in the reply has no terminating zero, so its length is passed along. QString keeps
    // a copy, which is why both replies can be freed before the name is used.
    const QString name =
        QString::fromUtf8(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info)),
                          xcb_randr_get_output_info_name_length(info));
    std::free(info);
    std::free(resources);

    EXPECT_EQ(DisplayIdentity::randrOutput(connection, display.root(), name), output);
    // 0 is no valid output, so it serves as the answer for "not found", for an unknown name as
    // well as for an empty one.
    EXPECT_EQ(DisplayIdentity::randrOutput(connection, display.root(), "NO-SUCH-OUTPUT"), 0u);
    EXPECT_EQ(DisplayIdentity::randrOutput(connection, display.root(), QString()), 0u);

    // Without an output: the same non-zero number for the same name, every time.
    EXPECT_EQ(DisplayIdentity::idFromName("HDMI-1"), DisplayIdentity::idFromName("HDMI-1"));
    EXPECT_NE(DisplayIdentity::idFromName("HDMI-1"), DisplayIdentity::idFromName("HDMI-2"));
    EXPECT_NE(DisplayIdentity::idFromName(QString()), 0u);
    // A fixed value, because the comparisons above would also pass with a hash that is seeded anew
    // in each process.
    EXPECT_EQ(DisplayIdentity::idFromName("HDMI-1"), 0x1d804bc5u);
}
