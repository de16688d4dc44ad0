/*
 * Builds the rich-text strings and titled sections that the about page shows: technical and
 * developer info, the built-in version history, and the privacy, disclaimer and agreement
 * documents. Each document is an intro or notice paragraph followed by a list of AboutSection
 * values, each holding a title and a one-paragraph body. Every text that names the web site gets
 * it from productSite through QString::arg, so the address is kept in one place. Nothing is
 * cached, and each call builds new strings.
 */
#include "ui/AboutPageTexts.h"

namespace {

// Wraps rich text that is already formatted in a paragraph with 1.8 line height. The inner text
// goes in unescaped, so it may carry <b>, <br> and links.
QString paragraph(const QString& inner)
{
    return QStringLiteral("<p style='line-height: 1.8;'>") + inner + QStringLiteral("</p>");
}

}  // namespace

namespace AboutPageTexts {

QString productSite()
{
    return QStringLiteral("https://www.vextora.example");
}

// The paragraph markup is written into the literal here instead of going through paragraph(). It
// uses the same style, so it renders like the other paragraphs.
QString technicalInfo()
{
    return QStringLiteral(
        "<p style='line-height: 1.8;'><b>图片处理引擎：</b>ImageMagick 7.1.2-Q16<br><b>网络传输库：</b>libcurl "
        "8.6.0<br><b>支持的图片格式：</b>JPEG、PNG、WebP、GIF、BMP、TIFF 等主流格式<br><b>主要功能：</b><br>• "
        "图片格式转换与压缩优化<br>• 批量图片处理（多线程）<br>• 水印添加（文字/图片）<br>• 云存储上传（FTP/OSS）<br>• "
        "元数据保留与清理<br></p>");
}

QString developerInfo()
{
    // One arg call replaces both %1 placeholders, the href and the visible link text, so the link
    // shows the same address it opens.
    return paragraph(
        QStringLiteral(
            "<b>开发者：</b>Vextora 开发团队<br>"
            "<b>官方网站：</b><a href='%1' style='color: #2196F3; text-decoration: none;'>%1</a><br>"
            "<b>技术支持：</b>请通过官方网站的联系页面提交问题与建议")
            .arg(productSite()));
}

QString builtInVersionHistory()
{
    return QStringLiteral(
        "<p style='line-height: 1.8;'><b>v1.0.0 (2025-12-12)</b><br>• 首次发布<br>• 支持图片格式转换与压缩<br>• "
        "支持批量图片处理<br>• 支持水印添加功能<br>• 支持云存储上传<br></p>");
}

QString privacyIntro()
{
    return paragraph(QStringLiteral(
        "我们重视您的隐私。本说明介绍本软件在使用过程中会处理哪些信息、如何使用与保护这些信息，以及您享有的权利。"));
}

// Sections come in display order. Each is built from two values, so warning keeps AboutSection's
// default of false.
QList<AboutSection> privacySections()
{
    return {
        {QStringLiteral("一、信息收集"),
         paragraph(QStringLiteral(
             "1. 登录时您提供的电子邮箱地址及验证码；<br>2. 用于识别设备的计算机标识与计算机名称；<br>"
             "3. 上传成功的图片地址、上传时间、上传方式与文件大小；<br>4. 本软件不会读取或上传您未选择处理的文件。"))},
        {QStringLiteral("二、信息使用"),
         paragraph(QStringLiteral(
             "1. 用于账号登录与身份验证；<br>2. 用于在“图片管理”中展示您上传过的图片；<br>"
             "3. 用于改进软件功能与排查故障。"))},
        {QStringLiteral("三、信息存储与保护"),
         paragraph(QStringLiteral(
             "1. 登录信息加密保存在您的电脑本地；<br>2. 云存储的访问密钥加密保存在本地配置文件中，不会上传到我们的服务器；<br>"
             "3. 与服务器的通信均通过 HTTPS 加密传输。"))},
        {QStringLiteral("四、信息共享"),
         paragraph(QStringLiteral(
             "除法律法规要求外，我们不会向任何第三方出售、出租或共享您的个人信息。"))},
        {QStringLiteral("五、您的权利"),
         paragraph(QStringLiteral(
             "• <b>查询：</b>您可以在个人中心查看账号信息；<br>• <b>删除：</b>您可以在图片管理中删除上传记录；<br>"
             "• <b>注销：</b>您可以退出登录，本地保存的登录信息将被清除。"))},
        {QStringLiteral("六、联系我们"),
         paragraph(QStringLiteral("如对本隐私说明有任何疑问，请访问官方网站 %1 与我们联系。")
                       .arg(productSite()))},
    };
}

QString disclaimerNotice()
{
    return paragraph(QStringLiteral(
        "<b>重要提示：</b>下载、安装或使用本软件即表示您已阅读并同意本免责声明的全部内容。"
        "如不同意，请立即停止使用并删除本软件。"));
}

// In the last section, arg fills %1 in the inner text before paragraph wraps it. Because the site
// address contains no %-markers, it cannot disturb later substitution.
QList<AboutSection> disclaimerSections()
{
    return {
        {QStringLiteral("一、使用风险"),
         paragraph(QStringLiteral(
             "1. 本软件按“现状”提供，不对处理结果的适用性作任何明示或默示的保证；<br>"
             "2. 图片转换与压缩可能造成画质损失，请在处理前自行备份原始文件。"))},
        {QStringLiteral("二、数据安全"),
         paragraph(QStringLiteral(
             "1. 云存储账号与密钥由您自行配置和保管；<br>2. 因第三方存储服务故障、配置错误或网络原因导致的数据丢失，本软件不承担责任。"))},
        {QStringLiteral("三、知识产权"),
         paragraph(QStringLiteral(
             "您应确保对所处理和上传的图片拥有合法权利。因侵犯他人知识产权产生的纠纷由使用者自行承担。"))},
        {QStringLiteral("四、免责条款"),
         paragraph(QStringLiteral(
             "在法律允许的最大范围内，对于因使用或无法使用本软件而造成的任何直接或间接损失，开发者不承担赔偿责任。"))},
        {QStringLiteral("五、其他条款"),
         paragraph(QStringLiteral(
                       "1. 本声明的解释权归开发者所有；<br>2. 本声明的更新将发布在官方网站 %1 上。")
                       .arg(productSite()))},
    };
}

QString agreementIntro()
{
    return paragraph(QStringLiteral(
        "欢迎使用本软件。在使用前，请仔细阅读本协议。您使用本软件即视为接受本协议的全部条款。"));
}

// The third value, true, is given only to the second section (使用限制), which puts it on the warning
// card. The other sections leave it out and stay on the plain card.
QList<AboutSection> agreementSections()
{
    return {
        {QStringLiteral("一、账号安全"),
         paragraph(QStringLiteral(
             "1. 您应妥善保管登录邮箱与验证码；<br>2. 因您保管不善造成的账号被盗用等损失，由您自行承担。"))},
        {QStringLiteral("二、使用限制"),
         paragraph(QStringLiteral(
             "• 不得对本软件进行反向工程、反编译或反汇编；<br>• 不得利用本软件处理或传播违法违规内容；<br>"
             "• 不得利用本软件从事任何损害他人合法权益的行为。")),
         true},
        {QStringLiteral("三、协议终止"),
         paragraph(QStringLiteral("如您违反本协议，开发者有权暂停或终止向您提供账号相关服务。"))},
        {QStringLiteral("四、法律适用与争议解决"),
         paragraph(QStringLiteral(
             "本协议适用中华人民共和国法律。因本协议产生的争议，双方应友好协商解决。"))},
        {QStringLiteral("五、其他条款"),
         paragraph(
             QStringLiteral(
                 "1. 本协议的更新将发布在官方网站 %1 上；<br>2. 本协议的任何条款无效，不影响其他条款的效力。")
                 .arg(productSite()))},
    };
}

}  // namespace AboutPageTexts
