"""The README's Python snippet, run from the repository's root as it says,
prints what the README says it prints."""
import re
import subprocess
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]


def test_the_readme_snippet_prints_what_the_readme_says():
    readme = (REPO / "README.md").read_text()
    found = re.search(r"<!-- python snippet -->\n```python\n(.*?)```\n<!-- end of python snippet -->"
                      r"\n.*?```text\n(.*?)```", readme, re.S)
    assert found, "README.md has no Python snippet followed by what it prints"
    snippet, said = found.groups()
    done = subprocess.run([sys.executable, "-c", snippet], cwd=REPO, capture_output=True,
                          text=True, check=True)
    assert done.stdout == said
