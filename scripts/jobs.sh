#!/usr/bin/env bash
# How many jobs the scripts run at once, in one place: VARNEL_JOBS when set,
# otherwise one per core. Builds, test runs and lint all take it.
set -euo pipefail

# varnel_jobs: prints the job count.
varnel_jobs() {
  local jobs=${VARNEL_JOBS:-$(nproc)}
  if [[ ! $jobs =~ ^[1-9][0-9]*$ ]]; then
    echo "VARNEL_JOBS must be a positive whole number, not \"$jobs\"" >&2
    return 1
  fi
  echo "$jobs"
}
