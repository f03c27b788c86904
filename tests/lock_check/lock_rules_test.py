#!/usr/bin/env python3
"""Compiles lock_rules_fixture.cpp through scripts/check-locks --file: sound
as it stands, and refused, with the analysis's own words, in each broken
case. Fails when the attribute macros stop reaching the compiler or the
check stops treating what the analysis says as an error. Exit code 77 (a
skipped test) when clang++ is not installed."""
import shutil
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
FIXTURE = Path(__file__).resolve().parent / "lock_rules_fixture.cpp"

# case macro: what the analysis must say
BROKEN = {
    "CASE_READ_UNLOCKED": "reading variable 'm_count' requires holding mutex 'm_lock'",
    "CASE_WRITE_UNLOCKED": "writing variable 'm_count' requires holding mutex 'm_lock'",
    "CASE_HELPER_UNLOCKED": "calling function 'AddLocked' requires holding mutex 'm_lock'",
    "CASE_TAKEN_TWICE": "cannot call function 'Add' while mutex 'm_lock' is held",
    "CASE_PREDICATE_UNANNOTATED": "reading variable 'm_count' requires holding mutex 'm_lock'",
    "CASE_TOUCHED_AFTER_UNLOCK": "writing variable 'm_count' requires holding mutex 'm_lock'",
    "CASE_TOUCHED_WHILE_LET_GO": "writing variable 'm_count' requires holding mutex 'm_lock'",
    "CASE_WRITE_WHILE_SHARED": "writing variable 'm_value' requires holding mutex 'm_lock' exclusively",
    "CASE_SECTION_UNLOCKED": "writing variable 'm_value' requires holding mutex 'm_section'",
    "CASE_SECTION_NOT_LEFT": "mutex 'm_section' is still held at the end of function",
}


def check(*defines):
    result = subprocess.run([sys.executable, str(ROOT / "scripts" / "check-locks"), "--file", str(FIXTURE),
                             *[f"-D{d}" for d in defines]], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def main():
    if shutil.which("clang++") is None:
        print("clang++ is not installed")
        return 77
    failures = []
    status, output = check()
    if status != 0:
        failures.append(f"the sound fixture was refused:\n{output}")
    for case, said in BROKEN.items():
        status, output = check(case)
        if status == 0:
            failures.append(f"{case}: passed the check")
        elif said not in output or "-Werror,-Wthread-safety" not in output:
            failures.append(f"{case}: refused, but not with \"{said}\" as an error:\n{output}")
    for failure in failures:
        print(failure)
    print(f"lock rules: the sound fixture and {len(BROKEN)} broken cases, {len(failures)} wrong")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
