import os
from pathlib import Path

import pytest


def _corpus() -> Path | None:
    here = Path(__file__).resolve()
    for c in (os.environ.get("MURVO_CORPUS"), here.parents[2].parent / "shared" / "corpus",
              "/work/shared/corpus"):
        if c and (Path(c) / "generated").is_dir():
            return Path(c)
    return None


CORPUS = _corpus()


@pytest.fixture
def corpus() -> Path:
    if CORPUS is None:
        pytest.skip("the shared PDF corpus (../shared/corpus or $MURVO_CORPUS) is not present")
    return CORPUS
