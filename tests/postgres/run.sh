#!/usr/bin/env bash
# The PostgreSQL store's tests, beside a server of with-postgres.sh:
#   run.sh TEST_VECTORS ZR2CHAT LIBRARY NGINX_CONFIG
set -euo pipefail
"$1" --gtest_filter='*PostgresVectorTest*' --gtest_brief=1
python3 "$(dirname "$0")/instances_test.py" "$2" "$3" "$4"
