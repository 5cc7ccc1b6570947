#!/usr/bin/env bash
# The PostgreSQL store's tests, beside a server of with-postgres.sh:
#   run.sh TEST_VECTORS TEST_STORES ZR2CHAT LIBRARY NGINX_CONFIG TEST_LIVE
set -euo pipefail
"$1" --gtest_filter='*PostgresVectorTest*' --gtest_brief=1
"$2" --gtest_filter='*Postgres*:*postgres*' --gtest_brief=1
python3 "$(dirname "$0")/instances_test.py" "$3" "$4" "$5"
"$6" --gtest_filter='*Postgres*' --gtest_brief=1
