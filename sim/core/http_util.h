#pragma once

#include <QJsonObject>
#include <QString>

#include <httplib.h>

#include <string>
#include <utility>
#include <vector>

namespace sim {

// How the text of a form is taken: percent-decoded (and "+" as space), or as sent.
enum class FormText
{
    Decoded,
    Raw,
};

// Form or query fields in arrival order; a key may occur more than once.
class FormFields
{
public:
    static FormFields parse(const std::string &text, FormText how = FormText::Decoded);

    bool has(const std::string &key) const;
    std::string value(const std::string &key, const std::string &fallback = {}) const;
    std::vector<std::string> values(const std::string &key) const;
    const std::vector<std::pair<std::string, std::string>> &all() const { return fields_; }
    void append(const FormFields &other);

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

// The query of the request target plus, for a form body, the body fields (body first).
// The query is always decoded; the body as asked.
FormFields requestFields(const httplib::Request &req, FormText body = FormText::Decoded);
std::string rawQuery(const httplib::Request &req);

bool isValidUtf8(const std::string &text);
// Whole decimal number in range, or false.
bool parseInt(const std::string &text, long long &out, long long min, long long max);

std::string htmlEscape(const std::string &text);
QString qs(const std::string &text);
std::string ss(const QString &text);

void replyJson(httplib::Response &res, const QJsonObject &object, int status = 200);
void replyText(httplib::Response &res, const std::string &text, const char *type, int status = 200);

// Limits, timeouts and the error and exception replies every listener shares.
void applyCommonSettings(httplib::Server &server, const std::string &name, size_t maxBody);

} // namespace sim
