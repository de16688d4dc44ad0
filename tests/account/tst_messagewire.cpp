// The message API's requests and replies, and the rich text of the detail pane.

#include "TestMain.h"
#include "account/MessageRichText.h"
#include "account/MessageWire.h"
#include "core/ServiceUrl.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrlQuery>

#include <algorithm>

// Checks, through Qt Test slots, the message service's request builders, the reply and page
// readers, the unread rule on a message object, and the HTML that messageDetailRichText builds for
// the detail pane. Each data-driven slot pairs with a _data slot whose rows Qt Test feeds in one
// at a time through QFETCH. The rich-text slots load the produced HTML into a QTextDocument and
// judge it by what Qt lays out: the plain text a reader sees, and, for tables, the nesting depth
// and widest cell span found by walking the document's frames.
class MessageWireTest : public QObject
{
    Q_OBJECT

private slots:
    void listRequestCarriesPageTokenAndJsonType();
    void markReadPostSendsIndentedIdWithBearer();
    void repliesAreJudgedByNumericCode_data();
    void repliesAreJudgedByNumericCode();
    void listNumbersReadAsZeroWhenUnusableAndPagesFromOne();
    void unreadIsAnythingButANonZeroNumber_data();
    void unreadIsAnythingButANonZeroNumber();
    void markedCopyIsRead();
    void detailTextEscapesPlainFieldsAndKeepsContentMarkup_data();
    void detailTextEscapesPlainFieldsAndKeepsContentMarkup();
    void detailTextFollowsTheTemplate();
    void detailTablesStayQuickToLayOut_data();
    void detailTablesStayQuickToLayOut();
};

void MessageWireTest::listRequestCarriesPageTokenAndJsonType()
{
    // The token holds '+', '/' and '=' so the test shows it reaches the Authorization header
    // unchanged, as raw bytes after "Bearer ".
    const QNetworkRequest request = MessageWire::listRequest(QStringLiteral("tok+/="), 3);
    // The query is cleared on a copy so the path alone is compared against serviceUrl; the query
    // is then compared as one exact string, which also fixes the order of its keys.
    QUrl withoutQuery = request.url();
    withoutQuery.setQuery(QString());
    QCOMPARE(withoutQuery.toString(), serviceUrl("/api_messages.php"));
    // Only the page number, 3, comes from the caller; type=0 and page_size=10 are expected as
    // fixed values.
    QCOMPARE(request.url().query(), QStringLiteral("action=list&type=0&page=3&page_size=10"));
    QCOMPARE(request.header(QNetworkRequest::ContentTypeHeader).toString(),
             QStringLiteral("application/json"));
    QCOMPARE(request.rawHeader("Authorization"), QByteArray("Bearer tok+/="));
    QCOMPARE(request.transferTimeout(), ServiceWire::kTransferTimeoutMs);
}

void MessageWireTest::markReadPostSendsIndentedIdWithBearer()
{
    const ServicePost post = MessageWire::markReadPost(QStringLiteral("abc"), 42);
    // Only the action sits in the query; the message id travels in the POST body, and startsWith
    // checks the path ahead of the '?'.
    QCOMPARE(post.request.url().query(), QStringLiteral("action=mark_read"));
    QVERIFY(post.request.url().toString().startsWith(serviceUrl("/api_messages.php?")));
    // The body must match byte for byte: four-space indents and a trailing newline, the shape of
    // QJsonDocument's indented output for {"message_id": 42}.
    QCOMPARE(post.body, QByteArray("{\n    \"message_id\": 42\n}\n"));
    QCOMPARE(post.request.header(QNetworkRequest::ContentTypeHeader).toString(),
             QStringLiteral("application/json"));
    QCOMPARE(post.request.rawHeader("Authorization"), QByteArray("Bearer abc"));
    QCOMPARE(post.request.transferTimeout(), ServiceWire::kTransferTimeoutMs);
}

void MessageWireTest::repliesAreJudgedByNumericCode_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("failureText");
    QTest::addColumn<int>("unreadCount");

    using O = MessageReply::Outcome;
    // Only a JSON number 200 counts as success; the text "200" is refused like any other code.
    // failureText takes the reply's "message" when it is a string, else the fallback given to
    // parse.
    QTest::newRow("code 200") << QByteArray(R"({"code":200,"data":{"unread_count":4}})")
                              << int(O::Success) << QString() << 4;
    // A UTF-8 byte order mark ahead of the object must not make the reply NotJson.
    QTest::newRow("byte order mark before the JSON")
        << QByteArray("\xEF\xBB\xBF{\"code\":200,\"data\":{\"unread_count\":1}}") << int(O::Success)
        << QString() << 1;
    QTest::newRow("code as text") << QByteArray(R"({"code":"200","message":"x"})")
                                  << int(O::Refused) << QStringLiteral("x") << 0;
    QTest::newRow("code as text, no message")
        << QByteArray(R"({"code":"200"})") << int(O::Refused) << QStringLiteral("fallback") << 0;
    QTest::newRow("other code") << QByteArray(R"({"code":401,"message":"令牌无效"})")
                                << int(O::Refused) << QStringLiteral("令牌无效") << 0;
    QTest::newRow("message not text") << QByteArray(R"({"code":500,"message":7})")
                                      << int(O::Refused) << QStringLiteral("fallback") << 0;
    QTest::newRow("no code") << QByteArray(R"({"status":true})") << int(O::Refused)
                             << QStringLiteral("fallback") << 0;
    // Bodies that do not parse as JSON, the empty one included, give NotJson; their expected text
    // column stays empty because the slot only checks that some text is present.
    QTest::newRow("not JSON") << QByteArray("<html>502</html>") << int(O::NotJson) << QString()
                              << 0;
    QTest::newRow("empty") << QByteArray() << int(O::NotJson) << QString() << 0;
}

void MessageWireTest::repliesAreJudgedByNumericCode()
{
    QFETCH(QByteArray, body);
    QFETCH(int, outcome);
    QFETCH(QString, failureText);
    QFETCH(int, unreadCount);

    const MessageReply reply = MessageReply::parse(body, QStringLiteral("fallback"));
    QCOMPARE(int(reply.outcome), outcome);
    // A NotJson reply carries the JSON parser's error text rather than the fallback, so only its
    // presence can be checked.
    if (reply.outcome == MessageReply::Outcome::NotJson)
        QVERIFY(!reply.failureText.isEmpty());  // the parser's own words
    else
        QCOMPARE(reply.failureText, failureText);
    // Every row but the successes expects 0 here, so a refused or unparsed reply yields no unread
    // count.
    QCOMPARE(messageInt(reply.data, "unread_count"), unreadCount);
}

void MessageWireTest::listNumbersReadAsZeroWhenUnusableAndPagesFromOne()
{
    // Builds a page straight from a parsed data object, skipping the reply layer.
    const auto pageOf = [](const char* json) {
        return MessageListPage::fromData(QJsonDocument::fromJson(json).object());
    };
    const MessageListPage full = pageOf(
        R"({"list":[{"id":1},{"id":2}],"pagination":{"page":2,"total_pages":5,"total_count":43}})");
    QCOMPARE(full.list.size(), 2);
    QCOMPARE(full.page, 2);
    QCOMPARE(full.totalPages, 5);
    QCOMPARE(full.totalCount, 43);

    // Pages count from 1, so an unusable page number reads as the first page.
    const MessageListPage unusable =
        pageOf(R"({"list":"none","pagination":{"page":"2","total_pages":true}})");
    // A list that is not an array gives an empty list, and numbers sent as text or booleans read
    // as 0, except page, which falls back to 1.
    QVERIFY(unusable.list.isEmpty());
    QCOMPARE(unusable.page, 1);
    QCOMPARE(unusable.totalPages, 0);
    QCOMPARE(unusable.totalCount, 0);
    // Zero and negative page numbers are also raised to 1, even beside a usable total_pages.
    QCOMPARE(pageOf(R"({"pagination":{"page":-5,"total_pages":3}})").page, 1);
    QCOMPARE(pageOf(R"({"pagination":{"page":0,"total_pages":3}})").page, 1);
}

void MessageWireTest::unreadIsAnythingButANonZeroNumber_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("unread");
    // Only a JSON number other than 0 marks a message read; a missing key, a boolean true or the
    // text "1" all leave it unread.
    QTest::newRow("0") << QByteArray(R"({"is_read":0})") << true;
    QTest::newRow("1") << QByteArray(R"({"is_read":1})") << false;
    QTest::newRow("2") << QByteArray(R"({"is_read":2})") << false;
    QTest::newRow("missing") << QByteArray(R"({})") << true;
    QTest::newRow("true") << QByteArray(R"({"is_read":true})") << true;
    QTest::newRow("text") << QByteArray(R"({"is_read":"1"})") << true;
}

void MessageWireTest::unreadIsAnythingButANonZeroNumber()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, unread);
    QCOMPARE(isUnreadMessage(QJsonDocument::fromJson(message).object()), unread);
}

void MessageWireTest::markedCopyIsRead()
{
    const QJsonObject message{{QStringLiteral("id"), 9}, {QStringLiteral("is_read"), 0}};
    // The marked copy must no longer read as unread, must carry the read label in is_read_text,
    // and must keep the other keys, such as id.
    const QJsonObject read = markedAsRead(message);
    QVERIFY(!isUnreadMessage(read));
    QCOMPARE(read.value(QStringLiteral("is_read_text")).toString(), QStringLiteral("已读"));
    QCOMPARE(read.value(QStringLiteral("id")).toInt(), 9);
}

void MessageWireTest::detailTextEscapesPlainFieldsAndKeepsContentMarkup_data()
{
    QTest::addColumn<QString>("typeText");
    QTest::addColumn<QString>("createdAt");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>(
        "shownText");  // what a reader sees, lines joined by "|"; the rule is an empty line

    // Each expected text is the header line, an empty line where the rule sits, then the content;
    // the gap before the time is three ideographic spaces, and two ordinary spaces follow the time
    // label.
    QTest::newRow("plain") << "系统通知"
                           << "2026-03-01 10:00:00"
                           << "欢迎使用"
                           << "类型: 系统通知　　　时间:  2026-03-01 10:00:00||欢迎使用";
    // Type and time are escaped, so tags and '&' in them show literally.
    QTest::newRow("markup in the type and time stays text")
        << "<b>公告</b>"
        << "<i>今天</i> & 明天"
        << "正文"
        << "类型: <b>公告</b>　　　时间:  <i>今天</i> & 明天||正文";
    // Content goes in as markup, so its tags render and only their text is shown.
    QTest::newRow("markup in the content is rendered")
        << "通知"
        << "t"
        << "<b>加粗</b> 与 <a href='https://example.invalid'>链接</a>"
        << "类型: 通知　　　时间:  t||加粗 与 链接";
    // Newlines in the content become line breaks, so an empty content line survives as an empty
    // shown line.
    QTest::newRow("line breaks of the content are kept")
        << "通知"
        << "t"
        << "第一行\n第二行\n\n第四行"
        << "类型: 通知　　　时间:  t||第一行|第二行||第四行";
    // Percent markers in any field must stay as typed, so no value inserted into the template may
    // be taken for a later marker and filled in again.
    QTest::newRow("markers in the texts are not filled in")
        << "%3"
        << "%1"
        << "100%2 完成"
        << "类型: %3　　　时间:  %1||100%2 完成";
}

void MessageWireTest::detailTextEscapesPlainFieldsAndKeepsContentMarkup()
{
    QFETCH(QString, typeText);
    QFETCH(QString, createdAt);
    QFETCH(QString, content);
    QFETCH(QString, shownText);

    QTextDocument document;
    document.setHtml(messageDetailRichText(typeText, createdAt, content));
    QString shown = document.toPlainText();
    // Line breaks may come back as QChar::LineSeparator and block ends as '\n'; both are folded to
    // '|' to match the data column.
    shown.replace(QChar::LineSeparator, QLatin1Char('|'))
        .replace(QLatin1Char('\n'), QLatin1Char('|'));
    QCOMPARE(shown, shownText);
}

void MessageWireTest::detailTextFollowsTheTemplate()
{
    // The exact string pins the template: type and time escaped (A&amp;B, &lt;t&gt;), three U+3000
    // spaces ahead of the time label, an hr as the rule, and the content's newline turned into
    // <br/>.
    QCOMPARE(
        messageDetailRichText(QStringLiteral("A&B"), QStringLiteral("<t>"), QStringLiteral("x\ny")),
        QStringLiteral(
            "<div style='font-family: Arial, sans-serif;'>"
            "<div style='margin-bottom: 20px;'>"
            "<span style='font-size: 14px; color: #6b7280;'>"
            "<b style='color: #374151;'>类型:</b> A&amp;B</span>"
            "<span style='font-size: 14px; color: #6b7280; white-space: pre-wrap;'>"
            "\u3000\u3000\u3000<b style='color: #374151;'>时间: </b> &lt;t&gt;</span>"
            "</div>"
            "<hr style='border: none; border-top: 1px solid #e5e7eb; margin: 20px 0;'/>"
            "<div style='font-size: 14px; color: #4b5563; line-height: 1.6;'>x<br/>y</div>"
            "</div>"));
}

namespace {

// Holds the worst table shape found anywhere in one document.
struct TableShape
{
    int deepest = 0;  // tables nested in tables, the outermost 1
    int widestSpan = 0;  // the most columns or rows one cell spans
};

// Walks frames depth first; depth grows only on entering a table, so plain frames pass their depth
// through unchanged. A spanned cell is read at every grid position it covers, which is harmless
// because only the maximum is kept.
void measureTables(const QTextFrame* frame, int depth, TableShape* shape)
{
    for (const QTextFrame* child : frame->childFrames()) {
        int childDepth = depth;
        if (const auto* table = qobject_cast<const QTextTable*>(child)) {
            childDepth = depth + 1;
            shape->deepest = qMax(shape->deepest, childDepth);
            for (int row = 0; row < table->rows(); ++row) {
                for (int column = 0; column < table->columns(); ++column) {
                    const QTextTableCell cell = table->cellAt(row, column);
                    shape->widestSpan =
                        std::max({shape->widestSpan, cell.columnSpan(), cell.rowSpan()});
                }
            }
        }
        // Recurses into every child, table or not, so tables inside cells or plain frames are
        // still reached.
        measureTables(child, childDepth, shape);
    }
}

// Wraps "x" in depth copies of each tag run; depth 2 gives open, open, x, close, close.
QString nested(const QString& open, const QString& close, int depth)
{
    return open.repeated(depth) + QStringLiteral("x") + close.repeated(depth);
}

}  // namespace

// Tables of the service's markup are what its layout costs most for: every level of nesting
// four times as long (twenty levels took minutes, hundreds left open ended the program), and
// every column or row a cell spans one more to lay out (cells of 99999 columns took minutes).
void MessageWireTest::detailTablesStayQuickToLayOut_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("deepest");
    QTest::addColumn<int>("widestSpan");
    QTest::addColumn<QString>("shownText");

    const QString open = QStringLiteral("<table><tr><td>");
    const QString close = QStringLiteral("</td></tr></table>");
    QTest::newRow("a plain table is kept")
        << QStringLiteral("<table><tr><td>a</td><td colspan=2>b</td></tr></table>") << 1 << 2
        << "ab";
    QTest::newRow("four levels are kept") << nested(open, close, 4) << 4 << 1 << "x";
    // Twenty levels come back as four deep, yet the innermost x is still shown.
    QTest::newRow("twenty levels keep four") << nested(open, close, 20) << 4 << 1 << "x";
    // Tag names count whatever their case, and attributes on the tag do not hide it from the
    // count.
    QTest::newRow("upper-case tags count alike")
        << nested(QStringLiteral("<TABLE border=1><TR><TD>"),
                  QStringLiteral("</TD></TR></TABLE>"), 9)
        << 4 << 1 << "x";
    // Three hundred unclosed tables still measure four deep and keep all 300 y's in order.
    QTest::newRow("tables left open keep four")
        << QStringLiteral("<table><tr><td>y").repeated(300) << 4 << 1
        << QStringLiteral("y").repeated(300);
    // Both colspan and rowspan above ten come back as ten, whatever the case, spacing or quoting
    // of the attribute; 12 shows the cap applies beyond huge numbers.
    QTest::newRow("wide spans are narrowed")
        << QStringLiteral("<table><tr><td colspan=99999 rowspan=\"99999\">a<td COLSPAN = '12'>b</table>")
        << 1 << 10 << "ab";
    // Spans that are not a plain positive number, such as 9e9, -4 or abc, count as one.
    QTest::newRow("a span that is no number is one")
        << QStringLiteral("<table><tr><td colspan=9e9>a<td colspan=-4>b<td rowspan=abc>c</table>")
        << 1 << 1 << "abc";
}

void MessageWireTest::detailTablesStayQuickToLayOut()
{
    QFETCH(QString, content);
    QFETCH(int, deepest);
    QFETCH(int, widestSpan);
    QFETCH(QString, shownText);

    QTextDocument document;
    // The short type "t" and time "c" let the header be cut off before the content.
    document.setHtml(messageDetailRichText(QStringLiteral("t"), QStringLiteral("c"), content));
    TableShape shape;
    measureTables(document.rootFrame(), 0, &shape);
    QCOMPARE(shape.deepest, deepest);
    QCOMPARE(shape.widestSpan, widestSpan);
    // What the tables held is all still there, in its order.
    QString shown = document.toPlainText();
    // Drops everything through the first 'c', the time value, leaving only what the content holds;
    // no earlier 'c' appears in the header.
    shown = shown.mid(shown.indexOf(QLatin1Char('c')) + 1);
    // Whitespace and U+FFFC object markers are removed, so only the order of the cell texts is
    // compared.
    shown.remove(QRegularExpression(QStringLiteral("[\\s\\x{fffc}]")));
    QCOMPARE(shown, shownText);
}

VEXTORA_GUI_TEST_MAIN(MessageWireTest)
#include "tst_messagewire.moc"
