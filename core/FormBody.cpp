/*
 * Joins the fields in order as name=value pairs, encoding only the values; an empty list yields an
 * empty body.
 */
#include "core/FormBody.h"

#include <QUrl>

QByteArray formBody(const FormFields& fields)
{
    QByteArray body;
    for (const auto& field : fields) {
        if (!body.isEmpty())
            body.append('&');
        body.append(field.first).append('=').append(QUrl::toPercentEncoding(field.second));
    }
    return body;
}
