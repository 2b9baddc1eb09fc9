/*
 * Checks percent-encoding and decoding against one table, the refusal of broken escapes, and form
 * fields that go through the encoder and back.
 */
#include "net/url_encoding.h"

#include <gtest/gtest.h>

TEST(UrlEncoding, QueryComponentTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"town", "town"},
        {"a/b", "a%2Fb"},
        {"a&b=c#d", "a%26b%3Dc%23d"},
        {"x+y z", "x%2By%20z"},
        {"-._~", "-._~"},
        {"\xC5\xBE" "aba", "%C5%BEaba"},  // "žaba"
        {"", ""},
    };
    // Each row is tried both ways, so the wanted text must also decode to exactly the input.
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(net::percentEncode(in), want) << in;
        EXPECT_EQ(net::percentDecode(want).value(), in) << want;
    }
}

TEST(UrlEncoding, MalformedEscapesAreRejected) {
    for (const char* bad : {"%", "%4", "%zz", "ab%G1"}) EXPECT_FALSE(net::percentDecode(bad)) << bad;
}

TEST(UrlEncoding, FormRoundTripKeepsOrderAndEmptyValues) {
    // The repeated "name" must come back as two entries in their places, so fields are a list
    // rather than a map.
    const net::Fields fields = {{"name", "a b&c"}, {"data", ""}, {"name", "=+"}};
    const auto back = net::formDecode(net::formEncode(fields));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, fields);
    // The empty piece between the two & is skipped, b without = gets an empty value, and + decodes
    // to a space.
    const auto loose = net::formDecode("a=1&&b&c=x+y");
    ASSERT_TRUE(loose);
    EXPECT_EQ(*loose, (net::Fields{{"a", "1"}, {"b", ""}, {"c", "x y"}}));
}
