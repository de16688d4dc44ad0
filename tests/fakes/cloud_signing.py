"""Request signatures of the two object stores, written from the providers' published
descriptions and kept apart from the C++ code under test.

  OSS, header signature version 1: Authorization "OSS <AccessKeyId>:<signature>".
  COS, XML API signature: Authorization "q-sign-algorithm=sha1&q-ak=...&q-signature=...".

Used by http_fake.py to check every request it receives and by
tests/upload/fixtures/make_signing_fixtures.py to write known answers.
"""
import base64
import hashlib
import hmac
from urllib.parse import quote


def oss_string_to_sign(verb, content_md5, content_type, date, oss_headers, resource):
    """oss_headers: (lower-cased name, value) pairs of the x-oss- headers."""
    canonical = "".join(f"{name}:{value}\n" for name, value in sorted(oss_headers))
    return f"{verb}\n{content_md5}\n{content_type}\n{date}\n{canonical}{resource}"


def oss_signature(secret, string_to_sign):
    mac = hmac.new(secret.encode("utf-8"), string_to_sign.encode("utf-8"), hashlib.sha1).digest()
    return base64.b64encode(mac).decode("ascii")


def cos_encode(text):
    """UTF-8 percent-encoding that leaves only letters, digits and "-_.~" alone."""
    return quote(text, safe="")


def cos_pairs(items):
    """(name=value pairs joined by "&", names joined by ";") of lower-cased, sorted names."""
    pairs = sorted((name.lower(), value) for name, value in items)
    return ("&".join(f"{name}={cos_encode(value)}" for name, value in pairs),
            ";".join(name for name, _ in pairs))


def cos_sign_key(secret_key, key_time):
    return hmac.new(secret_key.encode("utf-8"), key_time.encode("utf-8"), hashlib.sha1).hexdigest()


def cos_http_string(method, uri_path, http_parameters, http_headers):
    return f"{method.lower()}\n{uri_path}\n{http_parameters}\n{http_headers}\n"


def cos_string_to_sign(key_time, http_string):
    digest = hashlib.sha1(http_string.encode("utf-8")).hexdigest()
    return f"sha1\n{key_time}\n{digest}\n"


def cos_signature(secret_key, key_time, http_string):
    # The second HMAC is keyed with the hexadecimal text of the first, not its raw bytes.
    sign_key = cos_sign_key(secret_key, key_time)
    string_to_sign = cos_string_to_sign(key_time, http_string)
    return hmac.new(sign_key.encode("ascii"), string_to_sign.encode("utf-8"), hashlib.sha1).hexdigest()
