import os
from typing import Literal, Optional, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str
FILTERS: Tuple[str, ...]

class ImageError(ValueError):
    filename: Optional[str]

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]

@overload
def resize(
    array: npt.NDArray[np.uint8],
    width: int,
    height: int,
    filter: str = "blackman",
    *,
    transfer: Literal["power", "srgb", "linear", "none"] = "power",
    alpha: Literal["separate", "premultiplied", "none"] = "separate",
    threads: int = 1,
) -> npt.NDArray[np.uint8]: ...
@overload
def resize(
    array: npt.NDArray[np.float32],
    width: int,
    height: int,
    filter: str = "blackman",
    *,
    transfer: Literal["power", "srgb", "linear", "none"] = "power",
    alpha: Literal["separate", "premultiplied", "none"] = "separate",
    threads: int = 1,
) -> npt.NDArray[np.float32]: ...
def resize_file(src: _Path, dst: _Path, width: int, height: int, filter: str = "blackman") -> None: ...
