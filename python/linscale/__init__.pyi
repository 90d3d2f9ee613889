import os
from typing import IO, Any, Literal, Optional, Tuple, Type, TypedDict, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str
FILTERS: Tuple[str, ...]
HAS_THUMBNAIL: bool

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

_Source = Union[str, os.PathLike[str], os.PathLike[bytes], bytes, bytearray, memoryview, IO[bytes]]
_Size = Union[int, str, Tuple[Optional[int], Optional[int]]]
_Format = Literal["jpeg", "jpg", "png", "webp", "tga"]

class ImageInfo(TypedDict):
    format: str
    width: int
    height: int
    stored_width: int
    stored_height: int
    channels: int
    bits: int
    orientation: int
    has_alpha: bool
    has_profile: bool
    profile: Optional[str]
    animated: bool

@overload
def thumbnail(
    src: _Source,
    size: _Size = 256,
    dst: None = None,
    *,
    crop: bool = False,
    no_enlarge: bool = False,
    rotate: bool = True,
    quality: Optional[int] = None,
    lossless: bool = False,
    png_level: Optional[int] = None,
    progressive: bool = False,
    subsample: bool = True,
    background: Tuple[int, int, int] = (255, 255, 255),
    keep_metadata: bool = False,
    keep_profile: bool = False,
    filter: Optional[str] = None,
    transfer: Literal["srgb", "power", "linear", "none"] = "srgb",
    alpha: Literal["premultiplied", "separate"] = "premultiplied",
    max_pixels: Optional[int] = None,
    format: None = None,
) -> npt.NDArray[Union[np.uint8, np.uint16]]: ...
@overload
def thumbnail(
    src: _Source,
    size: _Size,
    dst: Union[_Path, IO[bytes]],
    *,
    crop: bool = False,
    no_enlarge: bool = False,
    rotate: bool = True,
    quality: Optional[int] = None,
    lossless: bool = False,
    png_level: Optional[int] = None,
    progressive: bool = False,
    subsample: bool = True,
    background: Tuple[int, int, int] = (255, 255, 255),
    keep_metadata: bool = False,
    keep_profile: bool = False,
    filter: Optional[str] = None,
    transfer: Literal["srgb", "power", "linear", "none"] = "srgb",
    alpha: Literal["premultiplied", "separate"] = "premultiplied",
    max_pixels: Optional[int] = None,
    format: Optional[_Format] = None,
) -> None: ...
def read(
    src: _Source,
    dtype: Union[None, Type[np.uint8], Type[np.uint16], Type[np.float32], str, np.dtype[Any]] = None,
    *,
    rotate: bool = True,
    max_pixels: Optional[int] = None,
) -> npt.NDArray[Union[np.uint8, np.uint16, np.float32]]: ...
def info(src: _Source) -> ImageInfo: ...
