// Simplified Chinese texts. Both trees hold the same keys and the same placeholders.
const zhCN = {
  meta: {
    title: 'Velmora画布',
    description: '面向 AI 图片与视频创作的无尽画板工作台',
  },
};
export default zhCN;
