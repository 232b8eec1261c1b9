#pragma once

#include <QString>

// The one rule that turns a company's cloud password into the password of its cloud database
// account. Every cloud connection uses it, and the cloud's accounts are created with it
// (tools/cloud/derive_password.py mirrors it for provisioning; a test keeps the two equal).
//
// Rule, over the UTF-8 bytes b[0..n-1] of the password:
//   rounds = 16 + (sum of the bytes) mod 16
//   round i (from 0) hashes the UTF-8 bytes of the current text with SHA-512 when n > 0 and
//   b[i mod n] is odd, otherwise with SHA-256, and replaces the text by the lower-case
//   hexadecimal form of the digest.
// The result is the text after the last round.
namespace CloudPassword {
QString derive(const QString& password);
}
