#include "archive/postgres/PostgresConnection.h"

#include <libpq-fe.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vantiro {
namespace {

// Type oids of the columns read in binary.
// (Text and bytea columns are read as their bytes whatever their type.)
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701;

std::uint64_t BigEndian(const char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

// The first line of a server or library message.
std::string FirstLine(const char* message) {
  std::string text = message ? message : "";
  const std::size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  if (text.starts_with("ERROR:  ")) text.erase(0, 8);
  return text.empty() ? std::string("database error") : text;
}

// '?' placeholders as $1, $2... outside quoted text.
std::string NumberPlaceholders(std::string_view sql, int& count) {
  std::string out;
  count = 0;
  char quote = 0;
  for (const char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '?') {
      out += '$' + std::to_string(++count);
    } else {
      out += c;
    }
  }
  return out;
}

class PostgresConnectionImpl;

class PostgresStatement final : public SqlStatement {
 public:
  PostgresStatement(PostgresConnectionImpl& connection, std::string name, int parameters)
      : connection_(connection),
        name_(std::move(name)),
        values_(static_cast<std::size_t>(parameters)),
        isNull_(static_cast<std::size_t>(parameters), true),
        isBinary_(static_cast<std::size_t>(parameters), false) {}
  ~PostgresStatement() override;

  void BindNull(int index) override { Set(index).isNull = true; }
  void BindInt(int index, std::int64_t value) override { SetText(index, std::to_string(value)); }
  void BindDouble(int index, double value) override {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    SetText(index, text);
  }
  void BindText(int index, std::string_view value) override { SetText(index, std::string(value)); }
  void BindBlob(int index, std::string_view value) override {
    Slot slot = Set(index);
    values_[slot.i] = std::string(value);
    isNull_[slot.i] = false;
    isBinary_[slot.i] = true;
  }
  bool Step() override;
  bool IsNull(int column) const override { return PQgetisnull(result_, row_, column) != 0; }
  std::int64_t Int(int column) const override;
  double Double(int column) const override;
  std::string Text(int column) const override { return Raw(column); }
  std::string Blob(int column) const override { return Raw(column); }
  void Reset() override {
    if (result_) PQclear(result_);
    result_ = nullptr;
    row_ = -1;
  }

 private:
  struct Slot {
    std::size_t i;
    std::vector<char>::reference isNull;
  };
  Slot Set(int index) {
    if (index < 1 || static_cast<std::size_t>(index) > values_.size()) {
      throw SqlError("parameter " + std::to_string(index) + " out of range");
    }
    const std::size_t i = static_cast<std::size_t>(index - 1);
    return {i, isNull_[i]};
  }
  void SetText(int index, std::string text) {
    const Slot slot = Set(index);
    values_[slot.i] = std::move(text);
    isNull_[slot.i] = false;
    isBinary_[slot.i] = false;
  }
  std::string Raw(int column) const {
    const char* p = PQgetvalue(result_, row_, column);
    return std::string(p, static_cast<std::size_t>(PQgetlength(result_, row_, column)));
  }

  PostgresConnectionImpl& connection_;
  std::string name_;
  std::vector<std::string> values_;
  std::vector<char> isNull_;
  std::vector<char> isBinary_;
  PGresult* result_ = nullptr;
  int row_ = -1;
};

class PostgresConnectionImpl final : public SqlConnection {
 public:
  PostgresConnectionImpl(PGconn* conn, std::string description)
      : conn_(conn), description_(std::move(description)) {}
  ~PostgresConnectionImpl() override { PQfinish(conn_); }

  SqlDialect Dialect() const override { return SqlDialect::Postgres; }
  std::string Describe() const override { return description_; }
  bool ReadOnly() const override { return false; }

  void Execute(std::string_view sql) override {
    PGresult* result = PQexec(conn_, std::string(sql).c_str());
    Check(result);
    PQclear(result);
  }
  std::unique_ptr<SqlStatement> Prepare(std::string_view sql) override {
    int parameters = 0;
    const std::string text = NumberPlaceholders(sql, parameters);
    std::string name = "v" + std::to_string(++statements_);
    PGresult* result = PQprepare(conn_, name.c_str(), text.c_str(), parameters, nullptr);
    Check(result);
    PQclear(result);
    return std::make_unique<PostgresStatement>(*this, std::move(name), parameters);
  }
  void BeginWrite() override { Execute("BEGIN"); }
  void BeginRead() override { Execute("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"); }
  void Commit() override { Execute("COMMIT"); }
  void Rollback() noexcept override {
    if (PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
    PGresult* result = PQexec(conn_, "ROLLBACK");
    PQclear(result);
  }

  PGconn* Conn() { return conn_; }

  // Throws the result's error (and clears it) unless it is a success.
  void Check(PGresult* result) {
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    const std::string what = FirstLine(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
    if (result) PQclear(result);
    const bool lost = PQstatus(conn_) != CONNECTION_OK;
    throw SqlError(lost ? "无法连接档案服务器（" + what + "）" : what, lost);
  }

 private:
  PGconn* conn_;
  std::string description_;
  unsigned statements_ = 0;
};

PostgresStatement::~PostgresStatement() {
  Reset();
  if (PQstatus(connection_.Conn()) == CONNECTION_OK &&
      PQtransactionStatus(connection_.Conn()) != PQTRANS_INERROR) {
    PGresult* result = PQexec(connection_.Conn(), ("DEALLOCATE " + name_).c_str());
    PQclear(result);
  }
}

bool PostgresStatement::Step() {
  if (!result_) {
    std::vector<const char*> values(values_.size());
    std::vector<int> lengths(values_.size());
    std::vector<int> formats(values_.size());
    for (std::size_t i = 0; i < values_.size(); ++i) {
      values[i] = isNull_[i] ? nullptr : values_[i].data();
      lengths[i] = static_cast<int>(values_[i].size());
      formats[i] = isBinary_[i] ? 1 : 0;
    }
    result_ = PQexecPrepared(connection_.Conn(), name_.c_str(), static_cast<int>(values.size()),
                             values.data(), lengths.data(), formats.data(), 1);
    PGresult* result = result_;
    try {
      connection_.Check(result);
    } catch (...) {
      result_ = nullptr;  // cleared by Check
      throw;
    }
    row_ = -1;
  }
  ++row_;
  return row_ < PQntuples(result_);
}

std::int64_t PostgresStatement::Int(int column) const {
  const char* p = PQgetvalue(result_, row_, column);
  const int n = PQgetlength(result_, row_, column);
  switch (PQftype(result_, column)) {
    case kInt8: return n == 8 ? static_cast<std::int64_t>(BigEndian(p, 8)) : 0;
    case kInt4: return n == 4 ? static_cast<std::int32_t>(BigEndian(p, 4)) : 0;
    case kInt2: return n == 2 ? static_cast<std::int16_t>(BigEndian(p, 2)) : 0;
    case kBool: return n == 1 ? p[0] != 0 : 0;
    case kFloat4:
    case kFloat8: return static_cast<std::int64_t>(Double(column));
    default: throw SqlError("column " + std::to_string(column) + " is not an integer");
  }
}

double PostgresStatement::Double(int column) const {
  const char* p = PQgetvalue(result_, row_, column);
  const int n = PQgetlength(result_, row_, column);
  switch (PQftype(result_, column)) {
    case kFloat8: return n == 8 ? std::bit_cast<double>(BigEndian(p, 8)) : 0.0;
    case kFloat4:
      return n == 4 ? std::bit_cast<float>(static_cast<std::uint32_t>(BigEndian(p, 4))) : 0.0;
    case kInt8:
    case kInt4:
    case kInt2:
    case kBool: return static_cast<double>(Int(column));
    default: throw SqlError("column " + std::to_string(column) + " is not a number");
  }
}

void IgnoreNotice(void*, const char*) {}

}  // namespace

std::string UrlWithoutPassword(const std::string& url) {
  // scheme://user:password@host...: the password is between the first ':' after the scheme and
  // the '@' of the authority.
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const std::size_t authorityStart = scheme + 3;
  const std::size_t authorityEnd = url.find_first_of("/?", authorityStart);
  const std::size_t at = url.rfind('@', authorityEnd == std::string::npos ? url.size() : authorityEnd);
  if (at == std::string::npos || at < authorityStart) return url;
  const std::size_t colon = url.find(':', authorityStart);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon + 1) + "***" + url.substr(at);
}

std::unique_ptr<SqlConnection> OpenPostgresConnection(const std::string& url, std::string& error) {
  std::vector<const char*> keys = {"dbname"};
  std::vector<const char*> values = {url.c_str()};
  if (url.find("connect_timeout") == std::string::npos) {
    keys.push_back("connect_timeout");
    values.push_back("10");
  }
  // A server that goes away without a word is noticed within half a minute.
  keys.insert(keys.end(), {"keepalives_idle", "keepalives_interval", "keepalives_count"});
  values.insert(values.end(), {"10", "5", "3"});
  keys.push_back(nullptr);
  values.push_back(nullptr);
  PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 1);
  const std::string description = UrlWithoutPassword(url);
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    error = "无法连接档案服务器：" + description + "（" + FirstLine(conn ? PQerrorMessage(conn) : "out of memory") + "）";
    PQfinish(conn);
    return nullptr;
  }
  PQsetNoticeProcessor(conn, IgnoreNotice, nullptr);
  auto connection = std::make_unique<PostgresConnectionImpl>(conn, description);
  try {
    connection->Execute("SET client_encoding TO 'UTF8'");
  } catch (const SqlError& e) {
    error = "无法连接档案服务器：" + description + "（" + e.what() + "）";
    return nullptr;
  }
  return connection;
}

}  // namespace vantiro
