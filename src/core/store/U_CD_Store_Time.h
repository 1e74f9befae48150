#pragma once
// The current local date and time for the store's own defaults (days since 1899-12-30).

namespace zavrin::store_detail {

double Now();

} // namespace zavrin::store_detail
