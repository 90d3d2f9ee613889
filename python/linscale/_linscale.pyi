from typing import Any, Dict, Optional, Tuple

import numpy as np
import numpy.typing as npt

__version__: str
FILTERS: Tuple[str, ...]
HAS_THUMBNAIL: bool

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
def thumbnail(
    src_path: Optional[bytes],
    src_data: Any,
    size: Any,
    dst_path: Optional[bytes],
    format: Optional[str],
    keywords: Dict[str, Any],
) -> Any: ...
def read(
    src_path: Optional[bytes], src_data: Any, type: int, rotate: bool, max_pixels: Optional[int]
) -> npt.NDArray[np.generic]: ...
def info(src_path: Optional[bytes], src_data: Any) -> Dict[str, Any]: ...
