from typing import Any, Dict, Optional, Tuple

import numpy as np
import numpy.typing as npt

__version__: str
FILTERS: Tuple[str, ...]

class ImageError(ValueError):
    filename: Optional[str]

def resize(
    array: npt.NDArray[np.generic],
    width: int,
    height: int,
    filter: str,
    keywords: Dict[str, Any],
) -> npt.NDArray[np.generic]: ...
def resize_file(src: bytes, dst: bytes, width: int, height: int, filter: str) -> None: ...
