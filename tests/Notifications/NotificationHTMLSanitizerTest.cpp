#include <gtest/gtest.h>

#include "Mirel/Notifications/Views/NotificationHTMLSanitizer.h"

namespace mirel::notifications {
namespace {

TEST(NotificationHTMLSanitizer, RemovesEverythingActiveFromHostileInput) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"<p>Hello <b>world</b></p>", "<p>Hello <b>world</b></p>"},
        {"<script>alert(1)</script><p>x</p>", "<p>x</p>"},
        {"<SCRIPT SRC=//evil/x.js></SCRIPT>ok", "ok"},
        {"<p onclick=\"alert(1)\" title='t'>x</p>", "<p title=\"t\">x</p>"},
        {"<a href=\"javascript:alert(1)\">x</a>", "<a rel=\"noopener noreferrer\">x</a>"},
        {"<a href=\"jav&#x61;script:alert(1)\">x</a>", "<a rel=\"noopener noreferrer\">x</a>"},
        {"<a href=\" java\tscript:alert(1)\">x</a>", "<a rel=\"noopener noreferrer\">x</a>"},
        {"<a href=\"data:text/html,<script>\">x</a>", "<a rel=\"noopener noreferrer\">x</a>"},
        {"<a href=\"https://example.com/?a=1&amp;b=2\">x</a>",
         "<a href=\"https://example.com/?a=1&amp;b=2\" rel=\"noopener noreferrer\">x</a>"},
        {"<a href=\"mailto:help@example.com\">m</a>",
         "<a href=\"mailto:help@example.com\" rel=\"noopener noreferrer\">m</a>"},
        {"<img src=\"http://example.com/a.png\">", ""},
        {"<img src=\"https://example.com/a.png\" onerror=\"x()\" alt=\"A\">",
         "<img src=\"https://example.com/a.png\" alt=\"A\">"},
        {"<img src=x onerror=alert(1)>", ""},
        {"<meta http-equiv=\"refresh\" content=\"0;url=https://evil\">text", "text"},
        {"<iframe src=\"https://evil\"></iframe>after", "after"},
        {"<form action=\"https://evil\"><input name=a><button>Go</button></form>end", "end"},
        {"<style>body{background:url(https://t/x)}</style>s", "s"},
        {"<p style=\"background:url(https://t/x)\">x</p>", "<p>x</p>"},
        {"<p style=\"color: red\">x</p>", "<p style=\"color: red\">x</p>"},
        // CSS escapes and comments read as a CSS parser reads them.
        {"<p style=\"background:\\75 rl(https://t/x)\">x</p>", "<p>x</p>"},
        {"<p style=\"background:\\000055RL(https://t/x)\">x</p>", "<p>x</p>"},
        {"<p style=\"background:u\\r\\l(https://t/x)\">x</p>", "<p>x</p>"},
        {"<p style=\"background:u/**/rl(https://t/x)\">x</p>", "<p>x</p>"},
        {"<p style=\"width:\\65 xpression(alert(1))\">x</p>", "<p>x</p>"},
        {"<p style=\"font-family:\\26 quot\">x</p>", "<p style=\"font-family:\\26 quot\">x</p>"},
        {"<svg onload=alert(1)><circle/></svg>z", "z"},
        {"<!-- <script>alert(1)</script> -->c", "c"},
        {"<base href=\"https://evil/\"><link rel=stylesheet href=x>k", "k"},
        {"<object data=x></object><embed src=x>e", "e"},
        {"1 < 2 and 3 > 2", "1 &lt; 2 and 3 &gt; 2"},
        {"<b>unclosed <i>tags", "<b>unclosed <i>tags</i></b>"},
        {"<p title=\"a&quot; onmouseover=&quot;x\">q</p>",
         "<p title=\"a&quot; onmouseover=&quot;x\">q</p>"},
        {"<div><unknown>kept text</unknown></div>", "<div>kept text</div>"},
        {"<scr<script>ipt>alert(1)</script>", "ipt&gt;alert(1)"},
        {"<Script>a</sCrIpT >after", "after"},
        {"<style>a</b></sty></style>kept", "kept"},
        {"<b>x</i>y</b>z", "<b>xy</b>z"},
        {"<b><i>x</b>y</i>", "<b><i>x</i></b>y"},
        {"<script>never closed <p>gone", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NotificationHTMLSanitizer::sanitize(c.input), c.expected) << c.input;
    }
}

// A style is tokenised as CSS is: a comment opener inside a string hides nothing, a string ends
// at its quote or a line break, and every function that can load a resource drops the style.
TEST(NotificationHTMLSanitizer, DropsStylesThatLoadResources) {
    struct Case {
        const char* style;
        bool kept;
    };
    const Case cases[] = {
        {"font-family:\"/*\";background:url(https://t/x)", false},
        {"font-family:'/*';background:url(https://t/x);/**/", false},
        {"font-family:\"a\\\"/*\";background:url(https://t/x)", false},
        {"font-family:\"/*\nbackground:url(https://t/x)", false},
        {"content:\"url(x)\"", false},
        {"font-family:\"/* not a comment */\";color:red", true},
        {"content:'*/';color:red", true},
        {"color:red/*url(https://t/x)*/", true},
        {"background:image-set(\"https://t/x.png\" 1x)", false},
        {"background:-webkit-image-set(url(x) 1x)", false},
        {"background:-webkit-image-set(\"x.png\" 1x)", false},
        {"background:cross-fade(\"a.png\",\"b.png\",50%)", false},
        {"background:-webkit-cross-fade(\"a.png\",\"b.png\",50%)", false},
        {"background:src(\"https://t/x\")", false},
        {"background:image(\"https://t/x.png\")", false},
        {"background:element(#a)", false},
        {"background:-moz-element(#a)", false},
        {"background:I\\6D age-set('x' 1x)", false},
        {"background:linear-gradient(red,blue)", true},
    };
    for (const Case& c : cases) {
        // The style goes in as an attribute value, its quotes written as references.
        std::string input = "<p style=\"";
        for (const char* at = c.style; *at != 0; ++at) {
            input += *at == '"' ? std::string("&quot;") : std::string(1, *at);
        }
        input += "\">x</p>";
        const std::string sanitized = NotificationHTMLSanitizer::sanitize(input);
        EXPECT_EQ(sanitized.find(" style=\"") != std::string::npos, c.kept) << c.style;
        EXPECT_NE(sanitized.find(">x</p>"), std::string::npos) << c.style;
    }
}

// A backslash before a line break (LF, CR, CR LF or FF) continues a string, so a comment opener
// after it is string text and what follows the string's quote is live; CR LF after a hexadecimal
// escape is the one white space the escape takes. The break may be written raw or as references.
TEST(NotificationHTMLSanitizer, ContinuesStringsPastEscapedLineBreaks) {
    struct Case {
        const char* input;
        bool kept;
    };
    const Case cases[] = {
        {"<p style=\"font-family:'a\\\r\n/*';background:url(https://t/x);*/\">x</p>", false},
        {"<p style=\"font-family:'a\\&#13;&#10;/*';background:url(https://t/x);*/\">x</p>", false},
        {"<p style=\"font-family:'\\41\r\n/*';background:url(https://t/x);*/\">x</p>", false},
        {"<p style=\"font-family:'a\\\n/*';background:url(https://t/x);*/\">x</p>", false},
        {"<p style=\"font-family:'a\\\r/*';background:url(https://t/x);*/\">x</p>", false},
        {"<p style=\"font-family:'a\\\f/*';background:url(https://t/x);*/\">x</p>", false},
        // An unescaped break still ends the string, so the comment hides the url.
        {"<p style=\"font-family:'a\r\n/*';background:url(https://t/x);*/\">x</p>", true},
        {"<p style=\"font-family:'a\\\r\nb';color:red\">x</p>", true},
    };
    for (const Case& c : cases) {
        const std::string sanitized = NotificationHTMLSanitizer::sanitize(c.input);
        EXPECT_EQ(sanitized.find(" style=\"") != std::string::npos, c.kept) << c.input;
    }
}

// Attribute values are checked as the browser reads them and written back escaped; names of any
// length and case are read whole.
TEST(NotificationHTMLSanitizer, ReadsAttributesAndNamesAsTheBrowserDoes) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"<p TITLE=\"&#x26;&LT;&#233;&nbsp&bogus;&#0;&#xD800;\">x</p>",
         "<p title=\"&amp;&lt;\u00E9\u00A0&amp;bogus;\uFFFD\uFFFD\">x</p>"},
        {"<img SRC=\"&#104;ttps://example.com/a.png\" src=\"http://x\">",
         "<img src=\"https://example.com/a.png\">"},
        {"<a href=\"&#x68;ttp&colon;//example.com\">x</a>",
         "<a href=\"http://example.com\" rel=\"noopener noreferrer\">x</a>"},
        {"<td width=\"10%\" colspan=\"2;x\" align=center>c</td>",
         "<td width=\"10%\" align=\"center\">c</td>"},
        {"<averyveryverylongelementname>kept</averyveryverylongelementname>", "kept"},
        {"<p averyveryverylongattributename=\"x\" title=\"t\">y</p>", "<p title=\"t\">y</p>"},
        {"<b>x</b title=\">\">y", "<b>x</b>y"},
        {"<b><table><tr><td>x</b>y", "<b><table><tr><td>x</td></tr></table></b>y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NotificationHTMLSanitizer::sanitize(c.input), c.expected) << c.input;
    }
}

}  // namespace
}  // namespace mirel::notifications
